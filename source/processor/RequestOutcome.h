#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet
{
/** What became of a received event on the posting path: for the block's last
    event, its request and how the transfer went (the tools' request listener gets
    it within processBlock); for every event, the Result column of the events table
    (it travels with the event from the audio thread to the display, see
    MidiMessageFifo, which leaves the body behind). */
struct RequestOutcome
{
    enum class Kind
    {
        none,            ///< the event was the block's last and gave no request
        notLast,         ///< the event was not the last of its block: never expanded
        posted,          ///< the transfer completed with a status below 400 (in httpStatus)
        failed,          ///< the transfer failed (error holds libcurl's text), or the
                         ///< reply's status was 400 or above (in httpStatus)
        dryRun,          ///< built but not sent (posting switched off)
        noHandle,        ///< not sent: libcurl gave no handle
        expansionFailed, ///< the engine raised; error holds its text
        waiting,         ///< in a plug-in host: handed to the posting thread, no outcome yet
        replaced         ///< in a plug-in host: a newer message came before it was sent
    };

    // Every member has a default, so that an outcome can be written with its
    // first members alone.
    Kind kind = Kind::none;
    long httpStatus = 0;
    std::string error {};        ///< for a completed transfer: a note on how it went, if any
    std::string innerRequest {}; ///< the inner request that was built (posted, failed, dry run, no handle)
    std::string target {};       ///< "METHOD URL" for a request that is not a multipart POST to the Service URL (see DescribeTarget)
    std::string body {};         ///< what was (or would have been) sent
    std::int64_t arrivalMs = 0;  ///< when the event arrived: ms since 1970, its block's start plus its place in the block
    std::uint64_t eventId = 0;   ///< in a plug-in host: the number a later outcome finds its event by; 0 otherwise

    /** True for an outcome that holds the request actually built for the event. */
    bool HasRequest() const noexcept { return kind == Kind::posted || kind == Kind::failed || kind == Kind::dryRun || kind == Kind::noHandle; }
};

/** A request as the events table and the tools show it, on one line: its target
    ("METHOD URL", when not the default), a space and the inner request, either
    alone when the other is empty; each line break of the request, with the
    indentation after it, shown as one space (a body file's JSON stays readable). */
inline std::string DescribeRequest (const std::string& target, const std::string& innerRequest)
{
    std::string text = target;

    if (! text.empty() && ! innerRequest.empty())
        text += ' ';

    for (std::size_t i = 0; i < innerRequest.size(); ++i)
    {
        if (innerRequest[i] != '\r' && innerRequest[i] != '\n')
        {
            text += innerRequest[i];
            continue;
        }

        while (i + 1 < innerRequest.size() && std::string_view ("\r\n \t").find (innerRequest[i + 1]) != std::string_view::npos)
            ++i;

        if (i + 1 < innerRequest.size())
            text += ' ';
    }

    return text;
}
} // namespace quillet
