#pragma once

#include "config/ServiceUrl.h"
#include "engine/RequestEngine.h"
#include "processor/RequestOutcome.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quillet
{
class BlockLog;

/** Sends requests with libcurl. Owns libcurl's global state for its lifetime and
    one easy handle, made by the first block and kept until the poster goes: its
    options (the header, the bounds of a transfer, the protocols, redirects) are
    set once, its connection stays open between posts, and a post only sets the
    URL and the body. No libcurl type leaves this class.

    Threads: constructed and destroyed on the message thread; BeginBlock and Post
    run on the one thread that posts (the audio thread), which is also the only
    user of the handle, as libcurl requires. IsPostInProgress may be called from
    any thread. */
class HttpPoster
{
public:
    /** Bounds on one post, chosen for a device on the local network: a live show
        never waits longer than this for a device that does not answer. */
    static constexpr long kConnectTimeoutMs = 1000;
    static constexpr long kTotalTimeoutMs = 2000;
    static constexpr long kMaxRedirects = 5;

    /** Initialises libcurl. The block log outlives the poster. */
    explicit HttpPoster (BlockLog& log);

    /** Releases the handle, logging "curl_easy_cleanup()" when there was one. */
    ~HttpPoster();

    /** Makes the easy handle when there is none yet (the first block, or libcurl
        gave none before), logging "curl_easy_init()" before the call. */
    void BeginBlock();

    /** POSTs the body (its whole length, NUL bytes included) to the URL as the
        default target does (see below) and logs
        each step and the result (the URL with its password masked). Without a handle (libcurl gave none, or no block
        began) logs "NO CURL HANDLE!!!" and sends nothing. The lines up to
        "curl_easy_perform START" are written before the transfer, the rest stay
        in the block log. Blocks for at most kConnectTimeoutMs to connect and
        kTotalTimeoutMs in all. Allocates; never raises libcurl's errors, which are
        in the outcome. */
    RequestOutcome Post (const std::string& url, const std::string& innerRequest, const std::string& body);

    /** Sends the request to the target. The default target (a multipart POST to
        the Service URL, no headers set) is sent as it always was: the one
        Content-Type header, redirects followed by libcurl. Any other request is
        sent with its method, URL and content type (no body for GET and DELETE) and the headers set for the
        URL's origin; its redirects are followed here, hop by hop, under the same
        rules (at most kMaxRedirects, http and https only, 301, 302, 307 and 308
        keep the method and body, 303 becomes a GET without the body, all within
        kTotalTimeoutMs), each hop with the headers of its own origin only, so a
        secret never reaches another origin. Such a request logs what it adds
        ("Method: ", "Content-Type: ", "Header: NAME: ***", "Redirected (CODE) to: ").

        The certificate of an https origin is checked as the target's TLS settings
        for that origin say: against exactly the CA file when there is one, read
        once for each configuration (a configuration with a CA file gets a new
        handle, logged "curl_easy_cleanup()" and "curl_easy_init()"); settings that differ from the last transfer's are
        applied to the kept handle (libcurl does not reuse a connection made under
        other settings). A certificate that fails its check fails the post, and the
        log has libcurl's text for it. */
    RequestOutcome Post (const RequestTarget& target, const std::string& innerRequest, const std::string& body);

    /** True while a transfer runs; any thread. */
    bool IsPostInProgress() const noexcept { return m_postInProgress.load (std::memory_order_relaxed); }

private:
    // The default target's transfer, with libcurl following redirects.
    RequestOutcome PostDefault (const std::string& url, const TlsSettings& tls, const std::string& innerRequest, const std::string& body);

    // Any other request, redirects followed hop by hop.
    RequestOutcome PostTarget (const RequestTarget& target, const std::string& innerRequest, const std::string& body);

    // Where one hop of such a request goes, and how.
    struct Hop
    {
        std::string url;
        HttpMethod method;
        std::string origin; // see UrlOrigin
    };

    // One transfer of the hop, with its body (none for GET and DELETE), content type
    // line and headers, within the time left; libcurl's result code.
    int PerformHop (const Hop& hop, const std::string& body, const std::string& contentType,
                    const std::vector<HeaderLine>& headers, long remainingMs);

    // After a hop: false when its reply is no redirect to follow, otherwise true
    // with the hop turned into the next one. The reply's status goes to status.
    bool NextHop (Hop& hop, long& status);

    /** The lines before a transfer that is not the default: where, how, which
        headers (masked) and what; then written out, so the log holds them if the
        device hangs. */
    void LogTarget (const RequestTarget& target, const std::vector<HeaderLine>& headers, const std::string& body);

    /** Performs hop and the redirects after it, each with its own origin's headers
        and TLS settings, all within the bound of one transfer; hop ends as the
        last one performed. Returns libcurl's code. */
    int FollowHops (const OriginSettings& origins, Hop& hop, const std::string& body, const std::string& contentType,
                    long& status, int& redirects);

    // The outcome of a finished transfer, logged: the failure, or the status and
    // how the method changed on the way.
    RequestOutcome Finish (int result, long status, const char* followedAs, const std::string& innerRequest, const std::string& body);

    // Applies TLS settings that differ from the handle's.
    void UseTls (const TlsSettings& tls);

    // A new handle in place of the kept one, logged as the first was made.
    void RenewHandle();

    struct Curl;
    std::unique_ptr<Curl> m_curl; // libcurl's global state and the handle
    BlockLog& m_log;
    std::atomic<bool> m_postInProgress { false };    // the posting thread writes, the timer reads
    std::string m_url, m_maskedUrl;                  // the last URL posted to, and as it is logged
    TlsSettings m_tls;                               // as the handle has them
    std::shared_ptr<const OriginSettings> m_origins; // the configuration of the last post
};
} // namespace quillet
