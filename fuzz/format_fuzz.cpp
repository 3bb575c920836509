// FormatRequest on an arbitrary Request text and Boundary text. Input layout:
// Request NUL Boundary NUL item NUL item ... {fmt}'s own errors are expected.

#include "FuzzInput.h"
#include "engine/RequestEngine.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto parts = quillet::fuzz::SplitAtNul (data, size);

    while (parts.size() < 4)
        parts.emplace_back ("1");

    quillet::RequestEngine engine;
    engine.Install ({}, {}, parts[1]);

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
