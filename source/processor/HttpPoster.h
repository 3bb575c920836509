#pragma once

#include "processor/RequestOutcome.h"

#include <atomic>
#include <memory>
#include <string>

namespace quillet
{
class ProcessorLog;

/** Sends requests with libcurl. Owns libcurl's global state for its lifetime, the
    connection and DNS caches that consecutive posts share, the easy handle of the
    block being processed, the header list and the bounds of a transfer; no libcurl
    type leaves this class.

    Threads: constructed and destroyed on the message thread; BeginBlock, Post and
    EndBlock run on the one thread that posts (the audio thread), which is also the
    only user of the shared caches, as libcurl requires. IsPostInProgress may be
    called from any thread. */
class HttpPoster
{
public:
    /** Bounds on one post, chosen for a device on the local network: a live show
        never waits longer than this for a device that does not answer. */
    static constexpr long kConnectTimeoutMs = 1000;
    static constexpr long kTotalTimeoutMs = 2000;
    static constexpr long kMaxRedirects = 5;

    /** Initialises libcurl. The log outlives the poster. */
    explicit HttpPoster (ProcessorLog& log);
    ~HttpPoster();

    /** Logs "curl_easy_init()" and makes the block's easy handle. */
    void BeginBlock();

    /** Releases the block's handle and logs "curl_easy_cleanup()". */
    void EndBlock();

    /** Releases the block's handle without logging; for leaving a block early. */
    void AbandonBlock() noexcept;

    /** POSTs the body to the URL with the block's handle and logs each step and the
        result (the URL with its password masked). Without a handle (libcurl gave
        none, or no block began) logs "NO CURL HANDLE!!!" and sends nothing. Blocks
        for at most kConnectTimeoutMs to connect and kTotalTimeoutMs in all.
        Allocates; never raises libcurl's errors, which are in the outcome. */
    RequestOutcome Post (const std::string& url, const std::string& innerRequest, const std::string& body);

    /** True while a transfer runs; any thread. */
    bool IsPostInProgress() const noexcept { return m_postInProgress.load (std::memory_order_relaxed); }

private:
    struct Curl;
    std::unique_ptr<Curl> m_curl; // libcurl's global state, shared caches and block handle
    ProcessorLog& m_log;
    std::atomic<bool> m_postInProgress { false }; // the posting thread writes, the timer reads
};
} // namespace quillet
