#include "common/HttpSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quillet::tools
{
namespace
{
// A socket listening on 127.0.0.1:port (0: a free port, written back), or -1.
int ListeningSocket (int& port)
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt (s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) port);

    if (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (s, 64) != 0)
    {
        ::close (s);
        return -1;
    }

    socklen_t length = sizeof (address);
    ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);
    return s;
}

std::string Lower (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

bool SendAll (int socket, const std::string& data)
{
    std::size_t sent = 0;

    while (sent < data.size())
    {
        const auto n = ::send (socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return false;

        sent += (std::size_t) n;
    }

    return true;
}
} // namespace

std::string ReceivedRequest::Header (const std::string& lowerCaseName) const
{
    const auto it = headers.find (lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

HttpSink::HttpSink (bool keepAlive, int port, std::function<void (const ReceivedRequest&)> onRequest)
    : m_port (port),
      m_keepAlive (keepAlive),
      m_onRequest (std::move (onRequest))
{
    m_socket = ListeningSocket (m_port);
    m_listening = m_socket >= 0;

    if (! m_listening)
        return;

    m_acceptor = std::thread ([this] {
        for (;;)
        {
            const int client = ::accept (m_socket, nullptr, nullptr);

            if (client < 0)
                return;

            const int yes = 1;
            ::setsockopt (client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof (yes));

            const std::lock_guard<std::mutex> lock (m_mutex);

            if (m_stopping)
            {
                ::close (client);
                return;
            }

            ++m_connectionCount;
            m_clients.push_back (client);
            m_connections.emplace_back ([this, client] { Serve (client); });
        }
    });
}

HttpSink::~HttpSink()
{
    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        m_stopping = true;
        m_released = true;
        m_changed.notify_all();

        for (const auto client : m_clients)
            ::shutdown (client, SHUT_RDWR);
    }

    if (m_listening)
    {
        ::shutdown (m_socket, SHUT_RDWR);
        ::close (m_socket);
        m_acceptor.join();
    }

    for (auto& connection : m_connections)
        connection.join();
}

// Reads requests from one connection until the client closes it (or, without
// keep-alive, until the first reply), then closes it.
void HttpSink::Serve (int client)
{
    struct CloseWhenDone
    {
        HttpSink& server;
        int socket;

        ~CloseWhenDone()
        {
            const std::lock_guard<std::mutex> lock (server.m_mutex);
            server.m_clients.erase (std::remove (server.m_clients.begin(), server.m_clients.end(), socket), server.m_clients.end());
            ::close (socket);
        }
    } closeWhenDone { *this, client };

    std::string buffer;
    char chunk[65536];

    for (;;)
    {
        auto headerEnd = buffer.find ("\r\n\r\n");

        while (headerEnd == std::string::npos)
        {
            const auto n = ::recv (client, chunk, sizeof (chunk), 0);

            if (n <= 0)
                return;

            buffer.append (chunk, (std::size_t) n);
            headerEnd = buffer.find ("\r\n\r\n");
        }

        ReceivedRequest request;
        const auto head = buffer.substr (0, headerEnd);
        const auto lineEnd = head.find ("\r\n");
        const auto requestLine = head.substr (0, lineEnd);
        const auto firstSpace = requestLine.find (' ');
        const auto secondSpace = requestLine.find (' ', firstSpace + 1);
        request.method = requestLine.substr (0, firstSpace);
        request.path = requestLine.substr (firstSpace + 1, secondSpace - firstSpace - 1);

        std::size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;

        while (position < head.size())
        {
            auto end = head.find ("\r\n", position);

            if (end == std::string::npos)
                end = head.size();

            const auto line = head.substr (position, end - position);
            const auto colon = line.find (':');

            if (colon != std::string::npos)
            {
                auto value = line.substr (colon + 1);
                value.erase (0, value.find_first_not_of (' '));
                request.headers.emplace (Lower (line.substr (0, colon)), value);
            }

            position = end + 2;
        }

        const auto length = (std::size_t) std::stoul (request.Header ("content-length").empty() ? "0" : request.Header ("content-length"));
        buffer.erase (0, headerEnd + 4);

        while (buffer.size() < length)
        {
            const auto n = ::recv (client, chunk, sizeof (chunk), 0);

            if (n <= 0)
                return;

            buffer.append (chunk, (std::size_t) n);
        }

        request.receivedAt = std::chrono::steady_clock::now();
        request.body = buffer.substr (0, length);
        buffer.erase (0, length);

        if (! SendAll (client, Answer (request)) || ! m_keepAlive)
            return;
    }
}

std::string HttpSink::Answer (const ReceivedRequest& request)
{
    if (m_onRequest)
        m_onRequest (request);

    {
        std::unique_lock<std::mutex> lock (m_mutex);
        m_requests.push_back (request);
        m_changed.notify_all();

        if (request.path == "/hold")
        {
            m_holding = true;
            m_changed.wait_for (lock, std::chrono::seconds (10), [this] { return m_released; });
            m_holding = false;
        }
    }

    std::string status = "200 OK";
    std::string extra;

    if (request.path.rfind ("/status/", 0) == 0)
        status = request.path.substr (8) + " Status";
    else if (request.path == "/redirect")
        status = "302 Found", extra = "Location: /target\r\n";
    else if (request.path.rfind ("/redirect/", 0) == 0)
        status = request.path.substr (10) + " Redirect", extra = "Location: /target\r\n";
    else if (request.path == "/loop")
        status = "302 Found", extra = "Location: /loop\r\n";

    if (! m_keepAlive)
        extra += "Connection: close\r\n";

    return "HTTP/1.1 " + status + "\r\n" + extra + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
}

std::string HttpSink::Url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (m_port) + path;
}

std::vector<ReceivedRequest> HttpSink::Requests() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_requests;
}

std::chrono::steady_clock::time_point HttpSink::LastReceivedAt() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_requests.empty() ? std::chrono::steady_clock::time_point() : m_requests.back().receivedAt;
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

SilentServer::SilentServer()
{
    // Connections complete in the kernel's backlog; nobody ever reads or answers.
    m_socket = ListeningSocket (m_port);
}

SilentServer::~SilentServer()
{
    ::close (m_socket);
}

ClosingServer::ClosingServer()
{
    m_socket = ListeningSocket (m_port);
    m_thread = std::thread ([this] {
        for (;;)
        {
            const int client = ::accept (m_socket, nullptr, nullptr);

            if (client < 0)
                return;

            char buffer[4096];
            ::recv (client, buffer, sizeof (buffer), 0);
            ::close (client);
        }
    });
}

ClosingServer::~ClosingServer()
{
    ::shutdown (m_socket, SHUT_RDWR);
    ::close (m_socket);
    m_thread.join();
}

RefusingPort::RefusingPort()
    : m_socket (::socket (AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::bind (m_socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
    {
        socklen_t length = sizeof (address);
        ::getsockname (m_socket, reinterpret_cast<sockaddr*> (&address), &length);
        m_port = ntohs (address.sin_port);
    }
}

RefusingPort::~RefusingPort()
{
    ::close (m_socket);
}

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
