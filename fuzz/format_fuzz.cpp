// FormatRequest on an arbitrary Request text and Boundary text. Input layout:
// Request NUL Boundary NUL item NUL item ... {fmt}'s own errors are expected.

#include "engine/RequestEngine.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;

    for (auto nul = input.find ('\0'); nul != std::string::npos; nul = input.find ('\0', start))
    {
        parts.push_back (input.substr (start, nul - start));
        start = nul + 1;
    }

    parts.push_back (input.substr (start));

    while (parts.size() < 4)
        parts.emplace_back ("1");

    quillet::StateFlags flags {};
    std::int32_t varA = 0;
    quillet::RequestEngine engine;
    engine.Install ({}, {}, parts[1], flags, varA);

    const std::vector<std::string> items (parts.begin() + 2, parts.end());
    std::string inner, body;

    try
    {
        engine.FormatRequest (parts[0], items, inner, body);
    }
    catch (const fmt::format_error&)
    {
    }

    return 0;
}
