// FormatRequest on an arbitrary Request text and Boundary text, and FormatUrl on
// the same text as a command's Url. Input layout:
// Request NUL Boundary NUL item NUL item ... {fmt}'s own errors, the size bound and
// a Url that is no URL are expected. Property: within the bounds, the Request
// formatted by the engine is exactly what fmt::vformat makes of it with the items
// as strings, or exactly its error text.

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

    // The property, for two or three items and no Boundary.
    if (items.size() == 2 || items.size() == 3)
    {
        quillet::RequestEngine plain;
        plain.Install ({}, {}, {}, {});
        std::string engineResult, fmtResult;

        try
        {
            plain.FormatRequest (parts[0], items, inner, body);
            engineResult = inner;
        }
        catch (const fmt::format_error& e)
        {
            // The engine's own bound: {fmt} would format what it refuses.
            if (std::string_view (e.what()).rfind ("width or precision above ", 0) == 0)
                return 0;

            engineResult = std::string ("error: ") + e.what();
        }
        catch (const std::length_error&)
        {
            return 0;
        }

        try
        {
            fmtResult = items.size() == 3 ? fmt::vformat (parts[0], fmt::make_format_args (items[0], items[1], items[2]))
                                          : fmt::vformat (parts[0], fmt::make_format_args (items[0], items[1]));
        }
        catch (const fmt::format_error& e)
        {
            fmtResult = std::string ("error: ") + e.what();
        }

        if (engineResult != fmtResult)
            __builtin_trap();
    }

    return 0;
}
