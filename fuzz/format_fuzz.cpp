// FormatRequest on an arbitrary Request text and Boundary text, and FormatUrl on
// the same text as a command's Url. Input layout:
// Request NUL Boundary NUL item NUL item ... {fmt}'s own errors, the size bound and
// a Url that is no URL are expected.

#include "FuzzInput.h"
#include "engine/RequestEngine.h"

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto parts = quillet::fuzz::SplitAtNul (data, size);

    while (parts.size() < 4)
        parts.emplace_back ("1");

    quillet::RequestEngine engine;
    engine.Install ({}, {}, parts[1], "http://127.0.0.1:9/base");

    const std::vector<std::string> items (parts.begin() + 2, parts.end());
    std::string inner, body;

    try
    {
        engine.FormatRequest (parts[0], items, inner, body);
    }
    catch (const fmt::format_error&)
    {
    }
    catch (const std::length_error&)
    {
    }

    try
    {
        const auto url = engine.FormatUrl (parts[0], items);

        // Only the text around the fields is unencoded: a result is an http(s) URL.
        const auto scheme = quillet::ServiceUrlScheme (url);

        if (scheme != "http" && scheme != "https")
            __builtin_trap();
    }
    catch (const fmt::format_error&)
    {
    }
    catch (const std::length_error&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }

    return 0;
}
