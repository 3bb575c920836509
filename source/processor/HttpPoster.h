#pragma once

#include "config/ServiceUrl.h"
#include "processor/RequestOutcome.h"

#include <atomic>
#include <memory>
#include <string>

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

    /** POSTs the body to the URL and logs each step and the result (the URL with
        its password masked). Without a handle (libcurl gave none, or no block
        began) logs "NO CURL HANDLE!!!" and sends nothing. The lines up to
        "curl_easy_perform START" are written before the transfer, the rest stay
        in the block log. Blocks for at most kConnectTimeoutMs to connect and
        kTotalTimeoutMs in all. Allocates; never raises libcurl's errors, which are
        in the outcome. */
    RequestOutcome Post (const std::string& url, const std::string& innerRequest, const std::string& body);

    /** The same, checking an https service's certificate as tls says. Settings
        that differ from the last post's are applied to the kept handle (libcurl
        does not reuse a connection made under other settings). A certificate that
        fails its check fails the post, and the log has libcurl's text for it. */
    RequestOutcome Post (const std::string& url, const TlsSettings& tls, const std::string& innerRequest, const std::string& body);

    /** True while a transfer runs; any thread. */
    bool IsPostInProgress() const noexcept { return m_postInProgress.load (std::memory_order_relaxed); }

private:
    struct Curl;
    std::unique_ptr<Curl> m_curl; // libcurl's global state and the handle
    BlockLog& m_log;
    std::atomic<bool> m_postInProgress { false }; // the posting thread writes, the timer reads
    std::string m_url, m_maskedUrl;               // the last URL posted to, and as it is logged
    TlsSettings m_tls;                            // as the handle has them
};
} // namespace quillet
