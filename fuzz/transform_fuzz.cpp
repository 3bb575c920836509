// ApplyTransforms on an arbitrary Transform text and items. Input layout: the
// Transform text, then NUL-separated items. The errors the steps name
// (std::invalid_argument, std::out_of_range) are expected.

#include "FuzzInput.h"
#include "engine/RequestEngine.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto parts = quillet::fuzz::SplitAtNul (data, size);

    const auto transform = parts.front();
    std::vector<std::string> items (parts.begin() + 1, parts.end());

    static quillet::RequestEngine engine;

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

    for (const auto flag : engine.GetStateFlags())
        if (flag > 1)
            __builtin_trap();

    return 0;
}
