#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet::fuzz
{
/** The fuzzer's bytes cut at every NUL: the texts a target works on, in order. */
inline std::vector<std::string> SplitAtNul (const std::uint8_t* data, std::size_t size)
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
    return parts;
}
} // namespace quillet::fuzz
