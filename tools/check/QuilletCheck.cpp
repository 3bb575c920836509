// quillet-check [--config PATH] [--format text|json]
//
// Reads a configuration (the DC.csv the app reads, or PATH) and the two files it
// names, and prints every finding as "file:line: text" ("file:line: warning: text"
// for a warning), or with --format json as one JSON array of objects with the
// members file, line, severity ("error" or "warning") and message.
// Exit status: 0 when there is no error (warnings do not count), 1 when there is
// one, 2 for bad arguments.

#include "check/ConfigurationCheck.h"
#include "cli/Arguments.h"
#include "platform/Platform.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace
{
const char* const kUsage =
    "usage: quillet-check [--config PATH] [--format text|json]\n"
    "   --config PATH    check this DC.csv instead of the usual one\n"
    "   --format json    print the findings as a JSON array (file, line, severity, message)\n"
    "   --help, --version";

// A JSON string of the text; bytes that are not UTF-8 (a cell may hold any) become
// U+FFFD, so the output always parses.
std::string JsonString (const std::string& text)
{
    return nlohmann::json (text).dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintJson (const std::vector<quillet::ConfigurationProblem>& problems)
{
    std::cout << "[";

    for (std::size_t i = 0; i < problems.size(); ++i)
    {
        const auto& p = problems[i];
        std::cout << (i == 0 ? "\n" : ",\n") << "  {\"file\": " << JsonString (p.file) << ", \"line\": " << p.line
                  << ", \"severity\": \"" << (p.severity == quillet::ConfigurationProblem::Severity::error ? "error" : "warning")
                  << "\", \"message\": " << JsonString (p.text) << "}";
    }

    std::cout << (problems.empty() ? "]" : "\n]") << std::endl;
}

std::string Count (std::size_t n, const char* what)
{
    return std::to_string (n) + " " + what + (n == 1 ? "" : "s");
}
} // namespace

int main (int argc, char** argv)
{
    std::string config;
    bool json = false;

    try
    {
        quillet::tools::Arguments arguments (argc, argv);

        while (! arguments.AtEnd())
        {
            const auto& argument = arguments.Next();

            if (quillet::tools::PrintHelpOrVersion (argument, "quillet-check", kUsage))
                return 0;

            if (argument == "--config")
                config = arguments.PathOf (argument);
            else if (argument == "--format")
            {
                const auto& format = arguments.ValueOf (argument);

                if (format != "text" && format != "json")
                    throw quillet::tools::UsageError { "--format must be text or json, not \"" + format + "\"" };

                json = format == "json";
            }
            else
                throw quillet::tools::UsageError { "unknown argument \"" + argument + "\"" };
        }
    }
    catch (const quillet::tools::UsageError& e)
    {
        std::cerr << "quillet-check: " << e.text << "\n"
                  << kUsage << std::endl;
        return 2;
    }

    if (config.empty())
        config = quillet::platform::GetDefaultDeviceConfigFilePath();

    const auto problems = quillet::CheckConfiguration (config);
    const auto failed = quillet::HasErrors (problems);

    if (json)
    {
        PrintJson (problems);
        return failed ? 1 : 0;
    }

    for (const auto& problem : problems)
        std::cout << problem.ToString() << "\n";

    const auto warnings = (std::size_t) std::count_if (problems.begin(), problems.end(), [] (const auto& p) {
        return p.severity == quillet::ConfigurationProblem::Severity::warning;
    });

    if (problems.empty())
        std::cout << "OK: " << config << " and the files it names have no problems." << std::endl;
    else if (! failed)
        std::cout << "OK: no errors, " << Count (warnings, "warning") << "." << std::endl;
    else
        std::cout << Count (problems.size() - warnings, "error") << ", " << Count (warnings, "warning") << "." << std::endl;

    return failed ? 1 : 0;
}
