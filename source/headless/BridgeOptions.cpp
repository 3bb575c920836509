/*
 * Turns quillet-bridge's arguments into a BridgeOptions. A table maps each option to a lambda that
 * writes its field, and ReadArguments walks the arguments through that table. The checks after it
 * reject contradictory or incomplete combinations with a UsageError. --help and --version leave
 * their text in info, which skips the source check.
 */
#include "headless/BridgeOptions.h"

#include "cli/Arguments.h"

namespace quillet::headless
{
using tools::Arguments;
using tools::UsageError;

const char* const kBridgeUsage =
    "usage: quillet-bridge [--input NAME ...] [--virtual NAME] [--raw PATH|-] [--block-ms N (10)] [--quiet|--verbose] [--config PATH]\n"
    "       quillet-bridge --list\n"
    "   --input NAME    a MIDI input by its name or a unique part of it (see --list); more than one may be given\n"
    "   --virtual NAME  a virtual MIDI input of that name, for other programs to connect to (ALSA)\n"
    "   --raw PATH      raw MIDI bytes from a raw MIDI port, a named pipe, a file, or - for standard input\n"
    "   --quiet         no line per request; --verbose: a line per message, with its time and what became of it\n"
    "   signals: SIGHUP reloads the configuration; SIGINT and SIGTERM stop after the running post\n"
    "   --help  --version";

BridgeOptions ParseBridgeArguments (const juce::StringArray& args)
{
    BridgeOptions options;

    // Repeated options behave differently: each --input adds to the list, while a second
    // --virtual, --raw, --block-ms or --config replaces the first. --block-ms hands NumberOf the
    // bounds 1 and 1000.
    const tools::OptionTable table {
        { "--list", [&] (Arguments&, const std::string&) { options.list = true; } },
        { "--input", [&] (Arguments& a, const std::string& arg) { options.inputs.push_back (a.PathOf (arg)); } },
        { "--virtual", [&] (Arguments& a, const std::string& arg) { options.virtualName = a.PathOf (arg); } },
        { "--raw", [&] (Arguments& a, const std::string& arg) { options.raw = a.PathOf (arg); } },
        { "--block-ms", [&] (Arguments& a, const std::string& arg) { options.blockMs = (int) a.NumberOf (arg, 1, 1000); } },
        { "--quiet", [&] (Arguments&, const std::string&) { options.quiet = true; } },
        { "--verbose", [&] (Arguments&, const std::string&) { options.verbose = true; } },
        { "--config", [&] (Arguments& a, const std::string& arg) { options.config = a.PathOf (arg); } },
    };

    tools::ReadArguments (Arguments::From (args), table, options.info,
                          [] (const std::string& arg) { throw UsageError { "unknown argument \"" + arg + "\"" }; });

    const bool anySource = ! options.inputs.empty() || ! options.virtualName.empty() || ! options.raw.empty();

    if (options.quiet && options.verbose)
        throw UsageError { "--quiet and --verbose say opposite things: give one" };

    // list and anySource must differ. --list with --input X makes both true and fails, and no
    // arguments make both false and fail. --list alone or a source alone passes. With --help or
    // --version nothing else is required.
    if (options.info.empty() && options.list == anySource)
        throw UsageError { options.list ? "--list takes no MIDI source" : "give a MIDI source: --input, --virtual or --raw" };

    return options;
}
} // namespace quillet::headless
