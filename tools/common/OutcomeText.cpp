/*
 * Turns a request outcome into one line of text and says whether it counts as a failure;
 * DescribeOutcome names the request, then adds the result and, where there is one, the HTTP
 * status.
 */
#include "common/OutcomeText.h"

namespace quillet::tools
{
std::string DescribeOutcome (const RequestOutcome& outcome)
{
    using Result = RequestOutcome::Result;

    // An expansion failure has no request to name, so only its error is shown.
    if (outcome.result == Result::expansionFailed)
        return "request failed: " + outcome.error;

    const auto request = DescribeRequest (outcome.target, outcome.innerRequest);
    auto text = (request.empty() ? std::string ("(empty request)") : request) + " -> ";
    // Gives " (HTTP 404)", or " (HTTP 404; text)" when the outcome carries an error text.
    const auto status = [&] { return " (HTTP " + std::to_string (outcome.httpStatus) + (outcome.error.empty() ? "" : "; " + outcome.error) + ")"; };

    switch (outcome.result)
    {
        case Result::posted: return text + "posted" + status();
        // A transfer that failed has libcurl's text; a device that refused the
        // request has its HTTP status.
        case Result::failed: return text + "failed" + (outcome.httpStatus != 0 ? status() : ": " + outcome.error);
        case Result::dryRun: return text + "dry run, not posted";
        case Result::noHandle: return text + "failed: no libcurl handle";
        case Result::expansionFailed: break;
    }

    return text;
}

bool IsFailure (const RequestOutcome& outcome) noexcept
{
    using Result = RequestOutcome::Result;
    // Posted and dry-run outcomes are not failures.
    return outcome.result == Result::failed || outcome.result == Result::noHandle || outcome.result == Result::expansionFailed;
}
} // namespace quillet::tools
