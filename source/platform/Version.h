#pragma once

#include <string>

namespace quillet
{
/** The version number logged at start-up and shown in the summary. */
inline constexpr int kProjectVersion = 10030;

/** The release, from the build (CMake's project version). */
inline constexpr const char* kVersionString = QUILLET_VERSION;

/** How the version is shown everywhere, the window, the log and every tool's
    --version alike: "1.0.0 (10030)". */
inline std::string QuilletVersionText()
{
    return std::string (kVersionString) + " (" + std::to_string (kProjectVersion) + ")";
}
} // namespace quillet
