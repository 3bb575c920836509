#include "common/HttpSink.h"

#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace quillet::tools
{
// One request's state from OnUri to OnCompleted, reached through libmicrohttpd's per-request
// context pointer.
struct HttpSink::Exchange
{
    ReceivedRequest request;
    bool headRead = false; // the method, path and headers are in request
    // Once set, later body chunks are discarded, and the final call answers 413 instead of going
    // through Answer.
    bool refused = false;  // above the body bound: answered 413, the body dropped
};

namespace
{
constexpr unsigned kIdleSeconds = 60;
constexpr unsigned kListenBacklog = 256;
// The body of every reply. MHD_RESPMEM_PERSISTENT uses it in place, and sizeof minus 1 leaves out
// the terminating NUL.
constexpr char kAnswer[] = "ok";

// Header names are lowered here so that Header() lookups ignore case. The cast to unsigned char
// keeps std::tolower away from negative values.
std::string Lower (const char* text)
{
    std::string lower (text);

    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);

    return lower;
}

// Called once for each header by MHD_get_connection_values; a repeated header stays as separate
// multimap entries, and a null value is stored as empty text.
MHD_Result CollectHeader (void* headers, MHD_ValueKind, const char* name, const char* value)
{
    static_cast<std::multimap<std::string, std::string>*> (headers)->emplace (Lower (name), value != nullptr ? value : "");
    return MHD_YES;
}

// A whole-text HTTP status code from 200 to 599, or 0.
int StatusCode (const std::string& text)
{
    int code = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data(), end, code);
    // The whole text must be read: "404" gives 404, while "404x", "99" and "+200" give 0
    // (from_chars takes no plus sign).
    return result.ec == std::errc() && result.ptr == end && code >= 200 && code <= 599 ? code : 0;
}

MHD_Result Queue (MHD_Connection* connection, int status, const std::vector<std::pair<std::string, std::string>>& headers)
{
    auto* response = MHD_create_response_from_buffer (sizeof (kAnswer) - 1, const_cast<char*> (kAnswer), MHD_RESPMEM_PERSISTENT);

    if (response == nullptr)
        return MHD_NO;

    MHD_add_response_header (response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");

    for (const auto& [name, value] : headers)
        MHD_add_response_header (response, name.c_str(), value.c_str());

    const auto queued = MHD_queue_response (connection, (unsigned) status, response);
    // Only this reference is dropped; the queued response stays with the connection until it is
    // sent.
    MHD_destroy_response (response);
    return queued;
}
} // namespace

struct HttpSink::Callbacks
{
    // Called repeatedly per request: first with the head, then with each body chunk
    // (uploadDataSize not 0), then with size 0 once the body is complete, when a response must be
    // queued.
    static MHD_Result OnRequest (void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                                 const char* uploadData, std::size_t* uploadDataSize, void** context)
    {
        auto& sink = *static_cast<HttpSink*> (self);
        auto* exchange = static_cast<Exchange*> (*context);
        const auto maxBody = sink.m_options.maxBodyBytes;

        // OnUri normally sets the context; this makes one if it did not.
        if (exchange == nullptr)
        {
            exchange = new Exchange();
            *context = exchange;
        }

        if (! exchange->headRead)
        {
            // The head has arrived: a declared length above the bound is refused
            // before any of the body is read.
            exchange->headRead = true;
            exchange->request.method = method;
            exchange->request.path = url;
            MHD_get_connection_values (connection, MHD_HEADER_KIND, CollectHeader, &exchange->request.headers);

            const auto declared = exchange->request.Header ("content-length");
            unsigned long long length = 0;
            const auto parsed = std::from_chars (declared.data(), declared.data() + declared.size(), length);

            // A missing Content-Length passes. With the default 16 MiB bound, "20000000" is
            // refused with 20000000 bytes reported, and a value from_chars cannot read, such as
            // one too large for unsigned long long, reports the largest size_t.
            if (! declared.empty() && (parsed.ec != std::errc() || length > maxBody))
            {
                sink.Refuse (*exchange, parsed.ec != std::errc() ? ~std::size_t() : (std::size_t) length);

                // A client waiting for "100 Continue" has sent nothing yet: it gets
                // the answer now. Any other keeps sending, and a reply before its
                // body is read would be lost in the reset of the close.
                if (exchange->request.Header ("expect").find ("100-continue") != std::string::npos)
                    return Queue (connection, MHD_HTTP_CONTENT_TOO_LARGE, { { MHD_HTTP_HEADER_CONNECTION, "close" } });
            }

            // No response yet, so the library goes on to read the body.
            return MHD_YES;
        }

        if (*uploadDataSize != 0)
        {
            auto& body = exchange->request.body;

            // The body above the bound is read and dropped: memory stays bounded,
            // and the client gets its 413 once it has sent everything.
            if (! exchange->refused && *uploadDataSize > maxBody - body.size())
                sink.Refuse (*exchange, body.size() + *uploadDataSize);

            if (! exchange->refused)
                body.append (uploadData, *uploadDataSize);

            *uploadDataSize = 0;
            return MHD_YES;
        }

        // The final call for a refused request: the whole body has now been read and dropped.
        if (exchange->refused)
            return Queue (connection, MHD_HTTP_CONTENT_TOO_LARGE, { { MHD_HTTP_HEADER_CONNECTION, "close" } });

        // Stamped at the final call, so the time is after the last body byte.
        exchange->request.receivedAt = std::chrono::steady_clock::now();
        std::vector<std::pair<std::string, std::string>> headers;
        const auto status = sink.Answer (*exchange, headers);
        return Queue (connection, status, headers);
    }

    // The request target as it was sent, before the library decodes the path and
    // parses the query; the exchange it starts is the request's context.
    static void* OnUri (void*, const char* uri, MHD_Connection*)
    {
        auto* exchange = new Exchange();
        exchange->request.target = uri != nullptr ? uri : "";
        return exchange;
    }

    static void OnCompleted (void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
    {
        // Runs for every request, answered or aborted, so each Exchange made by OnUri or OnRequest
        // is freed here.
        delete static_cast<Exchange*> (*context);
        *context = nullptr;
    }

    static void OnConnection (void* self, MHD_Connection*, void**, MHD_ConnectionNotificationCode code)
    {
        // Counts each connection once, when it starts; closing does not lower the count.
        if (code != MHD_CONNECTION_NOTIFY_STARTED)
            return;

        auto& sink = *static_cast<HttpSink*> (self);
        const std::lock_guard<std::mutex> lock (sink.m_mutex);
        ++sink.m_connectionCount;
    }
};

std::string ReceivedRequest::Header (const std::string& lowerCaseName) const
{
    const auto it = headers.find (lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

// The options are built by a lambda called in place, so onRequest moves into them before the other
// constructor runs.
HttpSink::HttpSink (bool keepAlive, int port, std::function<void (const ReceivedRequest&)> onRequest)
    : HttpSink ([&] {
          HttpSinkOptions options;
          options.keepAlive = keepAlive;
          options.port = port;
          options.onRequest = std::move (onRequest);
          return options;
      }())
{
}

HttpSink::HttpSink (HttpSinkOptions options)
    : m_options (std::move (options))
{
    // An out-of-range port leaves m_daemon null, so IsListening() is false and ListenError() stays
    // empty.
    if (m_options.port < 0 || m_options.port > 65535)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) m_options.port);

    // Both PEM texts are needed for TLS; with either one empty the server speaks plain HTTP, and
    // Url() makes the same test.
    const bool tls = ! m_options.tlsCertificatePem.empty() && ! m_options.tlsKeyPem.empty();
    // The entries point into m_options' strings, which live as long as the sink.
    MHD_OptionItem tlsOptions[] = {
        { MHD_OPTION_HTTPS_MEM_KEY, 0, (void*) m_options.tlsKeyPem.c_str() },
        { MHD_OPTION_HTTPS_MEM_CERT, 0, (void*) m_options.tlsCertificatePem.c_str() },
        { MHD_OPTION_END, 0, nullptr },
    };
    MHD_OptionItem noOptions[] = { { MHD_OPTION_END, 0, nullptr } };

    // A thread per connection, so the waits in Answer block only their own connection.
    m_daemon = MHD_start_daemon (MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC
                                     | (tls ? MHD_USE_TLS : 0),
                                 0, nullptr, nullptr, &Callbacks::OnRequest, this,
                                 MHD_OPTION_SOCK_ADDR, &address,
                                 MHD_OPTION_CONNECTION_LIMIT, m_options.maxConnections,
                                 MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
                                 MHD_OPTION_LISTEN_BACKLOG_SIZE, kListenBacklog,
                                 MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::OnCompleted, this,
                                 MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::OnUri, this,
                                 MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::OnConnection, this,
                                 MHD_OPTION_ARRAY, tls ? tlsOptions : noOptions,
                                 MHD_OPTION_END);

    if (m_daemon != nullptr)
    {
        // With port 0 the system picked the port, and the daemon reports the one actually bound.
        m_port = MHD_get_daemon_info (m_daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
        return;
    }

    // libmicrohttpd does not say why: binding the address again tells (a port in
    // use, one below 1024 without the right).
    const auto probe = ::socket (AF_INET, SOCK_STREAM, 0);

    if (probe < 0)
    {
        m_listenError = std::strerror (errno);
        return;
    }

    // A bind that succeeds means the address was free, so the failure lay inside libmicrohttpd.
    if (::bind (probe, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        m_listenError = std::strerror (errno);
    else
        m_listenError = "libmicrohttpd could not start";

    ::close (probe);
}

// Setting both flags under the lock wakes any answer waiting in delayMs or /hold, so
// MHD_stop_daemon does not have to wait through those delays.
HttpSink::~HttpSink()
{
    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        m_stopping = true;
        m_released = true;
        m_changed.notify_all();
    }

    if (m_daemon != nullptr)
        MHD_stop_daemon (m_daemon);
}

void HttpSink::Refuse (Exchange& exchange, std::size_t bytes)
{
    exchange.refused = true;

    if (m_options.onTooLarge)
        m_options.onTooLarge (exchange.request.method, exchange.request.path, bytes);

    // Swapping with an empty string frees the body's capacity, not only its contents.
    std::string().swap (exchange.request.body);
}

int HttpSink::Answer (Exchange& exchange, std::vector<std::pair<std::string, std::string>>& headers)
{
    const auto& request = exchange.request;
    // The status is chosen before the callbacks run, so onAnswer receives it.
    const auto status = ChooseStatus (request, headers);

    if (m_options.onRequest)
        m_options.onRequest (request);

    if (m_options.onAnswer)
        m_options.onAnswer (request, status);

    {
        std::unique_lock<std::mutex> lock (m_mutex);
        // With keepRequests off, only the arrival time is kept, so LastReceivedAt() still works.
        if (m_options.keepRequests)
            m_requests.push_back (request);
        else
            m_lastReceivedAt = request.receivedAt;

        m_changed.notify_all();

        // wait_for releases the mutex while waiting, so other connections and the getters carry
        // on; only the destructor's m_stopping ends the delay early.
        if (m_options.delayMs > 0)
            m_changed.wait_for (lock, std::chrono::milliseconds (m_options.delayMs), [this] { return m_stopping; });

        // m_released is never cleared, so after one Release() or the destructor, later /hold
        // requests answer at once.
        if (m_options.status == 0 && request.path == "/hold")
        {
            m_holding = true;
            m_changed.wait_for (lock, std::chrono::seconds (10), [this] { return m_released; });
            m_holding = false;
        }
    }

    if (! m_options.keepAlive || (m_options.status == 0 && request.path == "/close"))
        headers.emplace_back (MHD_HTTP_HEADER_CONNECTION, "close");

    return status;
}

int HttpSink::ChooseStatus (const ReceivedRequest& request, std::vector<std::pair<std::string, std::string>>& headers) const
{
    if (m_options.status != 0)
        return m_options.status;

    const auto& path = request.path;

    // rfind at position 0 tests for a prefix: "/status/404" answers 404, and "/status/abc" answers
    // 400.
    if (path.rfind ("/status/", 0) == 0)
    {
        const auto code = StatusCode (path.substr (8));
        return code != 0 ? code : MHD_HTTP_BAD_REQUEST;
    }

    if (path == "/redirect" || path == "/loop")
    {
        headers.emplace_back (MHD_HTTP_HEADER_LOCATION, path == "/loop" ? "/loop" : "/target");
        return MHD_HTTP_FOUND;
    }

    if (path == "/to-file")
    {
        headers.emplace_back (MHD_HTTP_HEADER_LOCATION, "file:///etc/hostname");
        return MHD_HTTP_FOUND;
    }

    if (path.rfind ("/elsewhere/", 0) == 0)
    {
        // The port text is put into the Location header as it was sent, without any check.
        headers.emplace_back (MHD_HTTP_HEADER_LOCATION, "http://127.0.0.1:" + path.substr (11) + "/target");
        return MHD_HTTP_TEMPORARY_REDIRECT;
    }

    // "/redirect/307" answers 307 to /target, while "/redirect/x" falls through to 200.
    if (path.rfind ("/redirect/", 0) == 0 && StatusCode (path.substr (10)) != 0)
    {
        headers.emplace_back (MHD_HTTP_HEADER_LOCATION, "/target");
        return StatusCode (path.substr (10));
    }

    return MHD_HTTP_OK;
}

std::string HttpReasonPhrase (int status)
{
    const auto* phrase = MHD_get_reason_phrase_for ((unsigned) status);
    return phrase != nullptr ? phrase : "";
}

std::string HttpSink::Url (const std::string& path) const
{
    const bool tls = ! m_options.tlsCertificatePem.empty() && ! m_options.tlsKeyPem.empty();
    return (tls ? "https" : "http") + std::string ("://127.0.0.1:") + std::to_string (m_port) + path;
}

std::vector<ReceivedRequest> HttpSink::Requests() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_requests;
}

std::chrono::steady_clock::time_point HttpSink::LastReceivedAt() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    // With keepRequests on, the newest kept request's time; otherwise the stored time, which is a
    // default time_point until the first answer.
    return m_requests.empty() ? m_lastReceivedAt : m_requests.back().receivedAt;
}

std::size_t HttpSink::ConnectionCount() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_connectionCount;
}

bool HttpSink::IsHolding() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_holding;
}

void HttpSink::Release()
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_released = true;
    m_changed.notify_all();
}

// For boundary "b" and a body of "--b\r\n", the headers with name="a", "\r\n\r\n", then
// "hi\r\n--b--": the content between the blank line and "\r\n--b" is "hi". The next delimiter is
// followed by "--" rather than CRLF, so the loop stops. A repeated name keeps the later part.
std::map<std::string, std::string> ParseMultipart (const std::string& body, const std::string& boundary)
{
    std::map<std::string, std::string> fields;
    const auto delimiter = "--" + boundary;

    if (body.compare (0, delimiter.size(), delimiter) != 0)
        return fields;

    std::size_t position = 0;

    while (position != std::string::npos)
    {
        const auto partStart = position + delimiter.size();

        if (body.compare (partStart, 2, "\r\n") != 0)
            break; // "--" closes the body, and so does the end of the text

        const auto headersEnd = body.find ("\r\n\r\n", partStart + 2);
        const auto next = headersEnd == std::string::npos ? std::string::npos : body.find ("\r\n" + delimiter, headersEnd + 4);

        if (next == std::string::npos)
            break;

        const auto headers = body.substr (partStart + 2, headersEnd - partStart - 2);
        const auto nameStart = headers.find ("name=\"");

        if (nameStart != std::string::npos)
        {
            const auto nameEnd = headers.find ('"', nameStart + 6);
            fields[headers.substr (nameStart + 6, nameEnd - nameStart - 6)] = body.substr (headersEnd + 4, next - headersEnd - 4);
        }

        position = next + 2;
    }

    return fields;
}
} // namespace quillet::tools
