#pragma once

#include <cstdint>
#include <string>

namespace quillet
{
/** What the posting path did with one received event: the Result column of the
    events table. A value that travels with the event from the audio thread to the
    display (see MidiMessageFifo). */
struct EventOutcome
{
    enum class Kind
    {
        none,           ///< the event was the block's last and gave no request
        notLast,        ///< the event was not the last of its block: never expanded
        posted,         ///< sent; the reply's status (below 400) in httpStatus
        failed,         ///< sent and failed: libcurl's text in error, or a status of 400 or above
        dryRun,         ///< built but not sent (posting switched off)
        noHandle,       ///< not sent: libcurl gave no handle
        expansionFailed ///< the engine raised; its text in error
    };

    Kind kind = Kind::none;
    long httpStatus = 0;
    std::string error;
    std::string innerRequest;   ///< the inner request that was built (posted, failed, dry run)
    std::string target;         ///< where it went, when not the default (see DescribeTarget)
    std::int64_t arrivalMs = 0; ///< when the event arrived: ms since 1970, its block's start plus its place in the block

    /** True for an outcome that holds the request actually built for the event. */
    bool HasRequest() const noexcept { return kind == Kind::posted || kind == Kind::failed || kind == Kind::dryRun || kind == Kind::noHandle; }
};
} // namespace quillet
