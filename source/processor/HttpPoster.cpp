#include "processor/HttpPoster.h"

#include "config/ServiceUrl.h"
#include "processor/ProcessorLog.h"

#include <curl/curl.h>

#include <csignal>

namespace quillet
{
namespace
{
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

        share = curl_share_init();

        if (share != nullptr)
        {
            curl_share_setopt (share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt (share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
    }

    ~Curl()
    {
        ReleaseHandle();

        if (share != nullptr)
            curl_share_cleanup (share);

        curl_global_cleanup();
    }

    void ReleaseHandle() noexcept
    {
        if (handle != nullptr)
            curl_easy_cleanup (handle);

        handle = nullptr;
    }

    // libcurl's connection and DNS caches, shared by the easy handle of each block
    // so that consecutive posts reuse one connection.
    CURLSH* share = nullptr;
    CURL* handle = nullptr; // the block's, between BeginBlock and EndBlock
};

HttpPoster::HttpPoster (ProcessorLog& log)
    : m_curl (std::make_unique<Curl>()),
      m_log (log)
{
}

HttpPoster::~HttpPoster() = default;

void HttpPoster::BeginBlock()
{
    m_log.Write ("curl_easy_init()");
    m_curl->ReleaseHandle();
    m_curl->handle = curl_easy_init();
}

void HttpPoster::EndBlock()
{
    m_curl->ReleaseHandle();
    m_log.Write ("curl_easy_cleanup()");
}

void HttpPoster::AbandonBlock() noexcept
{
    m_curl->ReleaseHandle();
}

RequestOutcome HttpPoster::Post (const std::string& url, const std::string& innerRequest, const std::string& body)
{
    auto* const curl = m_curl->handle;

    if (curl == nullptr)
    {
        m_log.Write ("NO CURL HANDLE!!!");
        return { RequestOutcome::Result::noHandle, innerRequest, body, 0, {} };
    }

    m_log.WriteUrl ("Posting to: ", url);
    m_log.Write ("Data: " + body);

    std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headers (
        curl_slist_append (nullptr, "Content-Type: multipart/form-data; boundary=----WebKitFormBoundary"),
        &curl_slist_free_all);

    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_POST, 1L);
    curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers.get());

    // The audio thread waits for the transfer, so it must end within a bound, also
    // for a device that never answers or a redirect loop.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, kMaxRedirects);

    // The message must arrive: a 301 or 302 keeps the POST and its body (as 307
    // and 308 do), where libcurl would turn it into a GET without body. A 303 means
    // "see other" and is followed as a GET, as HTTP says; the outcome tells.
    curl_easy_setopt (curl, CURLOPT_POSTREDIR, (long) (CURL_REDIR_POST_301 | CURL_REDIR_POST_302));

    // Only http and https, for the transfer and for every redirect.
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, kServiceProtocols);
    curl_easy_setopt (curl, CURLOPT_REDIR_PROTOCOLS_STR, kServiceProtocols);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &DiscardReply);

    if (m_curl->share != nullptr)
        curl_easy_setopt (curl, CURLOPT_SHARE, m_curl->share);

    m_log.Write ("curl_easy_perform START");

    CURLcode result;

    {
        const PostInProgress inProgress (m_postInProgress);
        result = curl_easy_perform (curl);
        m_log.Write ("curl_easy_perform DONE");
    }

    // The handle keeps a pointer to the list until its next transfer; unset it
    // before the list goes.
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, nullptr);
    headers.reset();

    if (result != CURLE_OK)
    {
        m_log.Write ("curl_easy_operation() failed");
        m_log.Write (curl_easy_strerror (result));
        return { RequestOutcome::Result::failed, innerRequest, body, 0, curl_easy_strerror (result) };
    }

    m_log.Write ("Curl completed");

    long status = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    m_log.Write ("HTTP status: " + std::to_string (status));

    char* method = nullptr;
    std::string note;

    if (curl_easy_getinfo (curl, CURLINFO_EFFECTIVE_METHOD, &method) == CURLE_OK && method != nullptr
        && std::string (method) != "POST")
    {
        note = "303 See Other: followed as " + std::string (method) + ", without the body";
        m_log.Write (note);
    }

    // The transfer worked, but a device that answers 4xx or 5xx did not take the request.
    const auto kind = status >= 400 ? RequestOutcome::Result::failed : RequestOutcome::Result::posted;
    return { kind, innerRequest, body, status, note };
}
} // namespace quillet
