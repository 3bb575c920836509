// ApplyTransforms on an arbitrary Transform text and items. Input layout: the
// Transform text, then NUL-separated items. The errors the steps name
// (std::invalid_argument, std::out_of_range) are expected.

#include "engine/RequestEngine.h"

#include <cstdint>
#include <stdexcept>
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

    const auto transform = parts.front();
    std::vector<std::string> items (parts.begin() + 1, parts.end());

    static quillet::StateFlags flags {};
    static std::int32_t varA = 0;
    static quillet::RequestEngine engine;
    static const bool installed = [] { engine.Install ({}, {}, {}, flags, varA); return true; }();
    (void) installed;

    try
    {
        engine.ApplyTransforms (transform, items);
    }
    catch (const std::invalid_argument&)
    {
    }
    catch (const std::out_of_range&)
    {
    }

    for (const auto flag : flags)
        if (flag > 1)
            __builtin_trap();

    return 0;
}
