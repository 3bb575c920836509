#pragma once

#include <string>
#include <string_view>

namespace quillet
{
/** What became of the request of a block's last event. */
struct RequestOutcome
{
    enum class Result
    {
        posted,         ///< the transfer completed with a status below 400 (in httpStatus)
        failed,         ///< the transfer failed (error holds libcurl's text), or the
                        ///< reply's status was 400 or above (in httpStatus)
        dryRun,         ///< built but not sent (posting switched off)
        noHandle,       ///< libcurl gave no handle
        expansionFailed ///< the engine raised; error holds its text
    };

    Result result = Result::posted;
    std::string innerRequest;
    std::string body;
    long httpStatus = 0;
    std::string error;  ///< for a completed transfer: a note on how it went, if any
    std::string target; ///< "METHOD URL" for a request that is not a multipart POST to the Service URL (see DescribeTarget)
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
