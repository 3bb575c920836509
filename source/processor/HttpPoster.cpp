#include "processor/HttpPoster.h"

#include "config/ServiceUrl.h"
#include "processor/BlockLog.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstring>

namespace quillet
{
namespace
{
// The content type of the multipart envelope every default request has.
constexpr const char* kMultipartContentType = "multipart/form-data; boundary=----WebKitFormBoundary";

// The reply is not read; it must not reach standard output either.
size_t DiscardReply (char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Sets the flag for the lifetime of the object.
struct PostInProgress
{
    explicit PostInProgress (std::atomic<bool>& f) : flag (f) { flag.store (true, std::memory_order_relaxed); }
    ~PostInProgress() { flag.store (false, std::memory_order_relaxed); }
    std::atomic<bool>& flag;
};
} // namespace

struct HttpPoster::Curl
{
    Curl()
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);

#ifndef _WIN32
        // Posts run with CURLOPT_NOSIGNAL, so libcurl does not shield the process
        // from SIGPIPE itself; a device that drops the connection must never end
        // the show.
        std::signal (SIGPIPE, SIG_IGN);
#endif
    }

    ~Curl()
    {
        if (handle != nullptr)
            curl_easy_cleanup (handle);

        curl_slist_free_all (headers);
        curl_global_cleanup();
    }

    // Makes the handle with every option that is the same for all posts. Leaves
    // the handle null when libcurl gives none.
    void MakeHandle()
    {
        handle = curl_easy_init();

        if (handle != nullptr)
            SetFixedOptions();
    }

    // The TLS settings of the handle: from libcurl's defaults (the system's
    // authorities, host names checked) with a CA file or without the host check.
    // The connection stays open; libcurl only reuses it under the same settings.
    void SetTls (const TlsSettings& tls)
    {
        curl_easy_reset (handle);
        SetFixedOptions();

        // Exactly the CA file: no system folder of authorities beside it, which
        // also lets libcurl keep the file's certificates for the handle's later
        // connections instead of reading the file for each one.
        if (! tls.caFile.empty())
        {
            curl_easy_setopt (handle, CURLOPT_CAINFO, tls.caFile.c_str());
            curl_easy_setopt (handle, CURLOPT_CAPATH, (const char*) nullptr);
        }

        if (! tls.verifyHost)
            curl_easy_setopt (handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    void SetFixedOptions()
    {
        if (headers == nullptr)
            headers = curl_slist_append (nullptr, (std::string ("Content-Type: ") + kMultipartContentType).c_str());

        curl_easy_setopt (handle, CURLOPT_CUSTOMREQUEST, (const char*) nullptr);
        curl_easy_setopt (handle, CURLOPT_POST, 1L);
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE, -1L);
        curl_easy_setopt (handle, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers);

        // The audio thread waits for the transfer, so it must end within a bound,
        // also for a device that never answers or a redirect loop.
        curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        curl_easy_setopt (handle, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
        curl_easy_setopt (handle, CURLOPT_MAXREDIRS, kMaxRedirects);

        // The message must arrive: a 301 or 302 keeps the POST and its body (as 307
        // and 308 do), where libcurl would turn it into a GET without body. A 303
        // means "see other" and is followed as a GET, as HTTP says; the outcome
        // tells. libcurl starts every transfer from these options again, so the
        // post after a 303 is a POST as ever.
        curl_easy_setopt (handle, CURLOPT_POSTREDIR, (long) (CURL_REDIR_POST_301 | CURL_REDIR_POST_302));

        // Only http and https, for the transfer and for every redirect.
        curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, kServiceProtocols);
        curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, kServiceProtocols);
        curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &DiscardReply);

        // libcurl's own account of a failure (which certificate check failed, say).
        errorText[0] = '\0';
        curl_easy_setopt (handle, CURLOPT_ERRORBUFFER, errorText);
    }

    CURL* handle = nullptr;        // kept from the first block on; its connection stays open
    curl_slist* headers = nullptr; // the one header of every post, for the handle's lifetime
    char errorText[CURL_ERROR_SIZE] {};
};

HttpPoster::HttpPoster (BlockLog& log)
    : m_curl (std::make_unique<Curl>()),
      m_log (log)
{
}

HttpPoster::~HttpPoster()
{
    if (m_curl->handle == nullptr)
        return;

    curl_easy_cleanup (m_curl->handle);
    m_curl->handle = nullptr;
    m_log.Add ("curl_easy_cleanup()");
    m_log.Flush();
}

void HttpPoster::BeginBlock()
{
    if (m_curl->handle != nullptr)
        return;

    m_log.Add ("curl_easy_init()");
    m_curl->MakeHandle();
}

RequestOutcome HttpPoster::Post (const std::string& url, const std::string& innerRequest, const std::string& body)
{
    RequestTarget target;
    target.url = url;
    return Post (target, innerRequest, body);
}

RequestOutcome HttpPoster::Post (const RequestTarget& target, const std::string& innerRequest, const std::string& body)
{
    if (m_curl->handle == nullptr)
    {
        m_log.Add ("NO CURL HANDLE!!!");
        return { RequestOutcome::Kind::noHandle, 0, {}, innerRequest, {}, body };
    }

    // A configuration with a CA file reads it once, on its first connection; a new
    // handle does not keep the certificates of the last configuration's file.
    if (target.origins != m_origins)
    {
        if (m_origins != nullptr && target.origins != nullptr && ! target.origins->ServiceTls().caFile.empty())
            RenewHandle();

        m_origins = target.origins;

        if (m_curl->handle == nullptr)
        {
            m_log.Add ("NO CURL HANDLE!!!");
            return { RequestOutcome::Kind::noHandle, 0, {}, innerRequest, {}, body };
        }
    }

    static const OriginSettings noSettings;
    const auto& origins = target.origins != nullptr ? *target.origins : noSettings;

    if (target.IsDefault() && ! origins.HasHeaders())
        return PostDefault (target.url, origins.ServiceTls(), innerRequest, body);

    return PostTarget (target, innerRequest, body);
}

void HttpPoster::RenewHandle()
{
    curl_easy_cleanup (m_curl->handle);
    m_log.Add ("curl_easy_cleanup()");
    m_log.Add ("curl_easy_init()");
    m_curl->MakeHandle();
    m_tls = {};
}

void HttpPoster::UseTls (const TlsSettings& tls)
{
    if (tls != m_tls)
    {
        m_curl->SetTls (tls);
        m_tls = tls;
    }
}

RequestOutcome HttpPoster::PostDefault (const std::string& url, const TlsSettings& tls, const std::string& innerRequest, const std::string& body)
{
    auto* const curl = m_curl->handle;

    // Masked once per URL: posting to the same service allocates nothing here.
    if (url != m_url || m_maskedUrl.empty())
    {
        m_url = url;
        m_maskedUrl = MaskUrlPassword (url);
    }

    UseTls (tls);

    m_log.Add ("Posting to: ", m_maskedUrl);
    m_log.Add ("Data: ", body);

    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE, (long) body.size()); // the whole body, NUL bytes included
    curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.c_str());

    // Everything up to here is in the file before the request leaves.
    m_log.Add ("curl_easy_perform START");
    m_log.Flush();

    CURLcode result;

    {
        const PostInProgress inProgress (m_postInProgress);
        result = curl_easy_perform (curl);
        m_log.Add ("curl_easy_perform DONE");
    }

    // The handle keeps no pointer to a body that is about to go.
    curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE, -1L);
    curl_easy_setopt (curl, CURLOPT_POSTFIELDS, "");

    long status = 0;
    char* method = nullptr;

    if (result == CURLE_OK)
    {
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);

        if (curl_easy_getinfo (curl, CURLINFO_EFFECTIVE_METHOD, &method) != CURLE_OK)
            method = nullptr;
    }

    return Finish (result, status, method != nullptr && std::strcmp (method, "POST") != 0 ? method : nullptr, innerRequest, body);
}

RequestOutcome HttpPoster::PostTarget (const RequestTarget& target, const std::string& innerRequest, const std::string& body)
{
    static const OriginSettings noSettings;
    const auto& origins = target.origins != nullptr ? *target.origins : noSettings;

    Hop hop { target.url, target.method, UrlOrigin (target.url) };
    const auto& firstHeaders = origins.HeadersFor (hop.origin);
    LogTarget (target, firstHeaders, body);

    const auto contentType = "Content-Type: " + (target.contentType.empty() ? std::string (kMultipartContentType) : target.contentType);
    long status = 0;
    int redirects = 0;
    int result = CURLE_OK;

    {
        const PostInProgress inProgress (m_postInProgress);
        result = FollowHops (origins, hop, body, contentType, status, redirects);
        m_log.Add ("curl_easy_perform DONE");
    }

    // Back to the options every default post relies on; the body is not pointed to.
    m_curl->SetFixedOptions();

    // A failure decided here has no details from libcurl.
    if (result == CURLE_TOO_MANY_REDIRECTS || (result == CURLE_OPERATION_TIMEDOUT && redirects > 0))
        m_curl->errorText[0] = '\0';

    return Finish (result, status, hop.method != target.method ? HttpMethodName (hop.method) : nullptr, innerRequest, body);
}

void HttpPoster::LogTarget (const RequestTarget& target, const std::vector<HeaderLine>& headers, const std::string& body)
{
    m_log.Add ("Posting to: ", MaskUrlPassword (target.url));

    if (target.method != HttpMethod::post)
        m_log.Add ("Method: ", HttpMethodName (target.method));

    if (HttpMethodHasBody (target.method) && ! target.contentType.empty())
        m_log.Add ("Content-Type: ", target.contentType);

    for (const auto& header : headers)
        m_log.Add ("Header: ", header.masked);

    m_log.Add ("Data: ", body);
    m_log.Add ("curl_easy_perform START");
    m_log.Flush();
}

int HttpPoster::FollowHops (const OriginSettings& origins, Hop& hop, const std::string& body, const std::string& contentType,
                            long& status, int& redirects)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto& firstHeaders = origins.HeadersFor (hop.origin);

    for (;;)
    {
        // All hops together within the bound of one transfer.
        const auto remainingMs = kTotalTimeoutMs - (long) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();

        if (remainingMs <= 0)
            return CURLE_OPERATION_TIMEDOUT;

        // Each hop under the TLS settings and with the headers of its own origin.
        const auto& headers = origins.HeadersFor (hop.origin);

        if (! firstHeaders.empty() && &headers != &firstHeaders)
            m_log.Add ("Headers not sent: ", (hop.origin.empty() ? MaskUrlPassword (hop.url) : hop.origin) + " is another origin");

        UseTls (origins.TlsFor (hop.origin));
        const auto result = (CURLcode) PerformHop (hop, body, contentType, headers, remainingMs);

        if (result != CURLE_OK || ! NextHop (hop, status))
            return result;

        if (++redirects > kMaxRedirects)
            return CURLE_TOO_MANY_REDIRECTS;

        m_log.Add ("Redirected (" + std::to_string (status) + ") to: ", MaskUrlPassword (hop.url));
    }
}

int HttpPoster::PerformHop (const Hop& hop, const std::string& body, const std::string& contentType,
                            const std::vector<HeaderLine>& headers, long remainingMs)
{
    auto* const curl = m_curl->handle;
    const bool hasBody = HttpMethodHasBody (hop.method);
    curl_slist* list = hasBody ? curl_slist_append (nullptr, contentType.c_str()) : nullptr;

    for (const auto& header : headers)
        list = curl_slist_append (list, header.line.c_str());

    curl_easy_setopt (curl, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, remainingMs);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, std::min (kConnectTimeoutMs, remainingMs));
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt (curl, CURLOPT_HTTPGET, 1L);

    // The body with its length, NUL characters included.
    if (hasBody)
    {
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE, (long) body.size());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.data());
    }

    const auto custom = hop.method == HttpMethod::post || hop.method == HttpMethod::get ? nullptr : HttpMethodName (hop.method);
    curl_easy_setopt (curl, CURLOPT_CUSTOMREQUEST, custom);

    const auto result = curl_easy_perform (curl);
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, (curl_slist*) nullptr);
    curl_slist_free_all (list);
    return result;
}

bool HttpPoster::NextHop (Hop& hop, long& status)
{
    auto* const curl = m_curl->handle;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;

    if ((status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        || curl_easy_getinfo (curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
        return false;

    hop.url = location;
    hop.origin = UrlOrigin (hop.url);

    // 303 means "see other": the other is fetched; every other redirect repeats the request.
    if (status == 303)
        hop.method = HttpMethod::get;

    return true;
}

RequestOutcome HttpPoster::Finish (int code, long status, const char* followedAs, const std::string& innerRequest, const std::string& body)
{
    const auto result = (CURLcode) code;

    if (result != CURLE_OK)
    {
        m_log.Add ("curl_easy_operation() failed");
        m_log.Add (curl_easy_strerror (result));

        // The details, where libcurl has more to say than the code's text.
        if (m_curl->errorText[0] != '\0' && std::strcmp (m_curl->errorText, curl_easy_strerror (result)) != 0)
            m_log.Add (m_curl->errorText);
        return { RequestOutcome::Kind::failed, 0, curl_easy_strerror (result), innerRequest, {}, body };
    }

    m_log.Add ("Curl completed");
    m_log.Add ("HTTP status: ", status);

    std::string note;

    if (followedAs != nullptr)
    {
        note = "303 See Other: followed as " + std::string (followedAs) + ", without the body";
        m_log.Add (note);
    }

    // The transfer worked, but a device that answers 4xx or 5xx did not take the request.
    const auto kind = status >= 400 ? RequestOutcome::Kind::failed : RequestOutcome::Kind::posted;
    return { kind, status, note, innerRequest, {}, body };
}
} // namespace quillet
