#pragma once

#include "processor/RequestOutcome.h"

#include <string>

namespace quillet::tools
{
/** A request's outcome as the tools print it, one line without its end:
    "<inner request> -> posted (HTTP 200)", "... -> failed (HTTP 404)",
    "... -> failed: <libcurl's text>", "... -> dry run, not posted",
    "request failed: <the expansion's error>"; "(empty request)" stands for an
    empty inner request. Allocates. */
std::string DescribeOutcome (const RequestOutcome& outcome);

/** True when the outcome counts as a failure (refused, failed, not sent). */
bool IsFailure (const RequestOutcome& outcome) noexcept;
} // namespace quillet::tools
