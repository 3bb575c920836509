#include "cli/OutcomeText.h"

namespace quillet::tools
{
std::string DescribeOutcome (const RequestOutcome& outcome)
{
    using Kind = RequestOutcome::Kind;

    if (outcome.kind == Kind::expansionFailed)
        return "request failed: " + outcome.error;

    const auto request = DescribeRequest (outcome.target, outcome.innerRequest);
    auto text = (request.empty() ? std::string ("(empty request)") : request) + " -> ";
    const auto status = [&] { return " (HTTP " + std::to_string (outcome.httpStatus) + (outcome.error.empty() ? "" : "; " + outcome.error) + ")"; };

    switch (outcome.kind)
    {
        case Kind::posted: return text + "posted" + status();
        // A transfer that failed has libcurl's text; a device that refused the
        // request has its HTTP status.
        case Kind::failed: return text + "failed" + (outcome.httpStatus != 0 ? status() : ": " + outcome.error);
        case Kind::dryRun: return text + "dry run, not posted";
        case Kind::noHandle: return text + "failed: no libcurl handle";
        // Not outcomes of a request (the listener never gets them).
        case Kind::none:
        case Kind::notLast:
        case Kind::waiting:
        case Kind::replaced:
        case Kind::expansionFailed: break;
    }

    return text;
}

bool IsFailure (const RequestOutcome& outcome) noexcept
{
    using Kind = RequestOutcome::Kind;
    return outcome.kind == Kind::failed || outcome.kind == Kind::noHandle || outcome.kind == Kind::expansionFailed;
}
} // namespace quillet::tools
