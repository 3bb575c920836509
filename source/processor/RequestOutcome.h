#pragma once

#include <string>

namespace quillet
{
/** What became of the request of a block's last event. */
struct RequestOutcome
{
    enum class Result
    {
        posted,         ///< the transfer completed; httpStatus holds the reply's status
        failed,         ///< the transfer failed; error holds libcurl's text
        dryRun,         ///< built but not sent (posting switched off)
        noHandle,       ///< libcurl gave no handle
        expansionFailed ///< the engine raised; error holds its text
    };

    Result result = Result::posted;
    std::string innerRequest;
    std::string body;
    long httpStatus = 0;
    std::string error;
};
} // namespace quillet
