#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace quillet::headless
{
/** quillet-bridge's command line, as read. */
struct BridgeOptions
{
    std::vector<std::string> inputs; ///< --input, in order
    std::string virtualName;         ///< --virtual
    std::string raw;                 ///< --raw: a path, or "-" for standard input
    int blockMs = 10;
    bool quiet = false;
    bool verbose = false;
    bool list = false;
    std::string config;
    std::string info; ///< --help or --version: print and end
};

/** The usage text quillet-bridge prints for --help and after a bad argument. */
extern const char* const kBridgeUsage;

/** Reads the arguments after the program name strictly (see ReadArguments): a
    fault raises tools::UsageError naming it. Pure. */
BridgeOptions ParseBridgeArguments (const juce::StringArray& args);
} // namespace quillet::headless
