#pragma once

#include "config/StringUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet::fuzz
{
/** The fuzzer's bytes cut at every NUL: the texts a target works on, in order. A
    NUL at the very end leaves an empty last text, and no bytes give one empty text. */
inline std::vector<std::string> SplitAtNul (const std::uint8_t* data, std::size_t size)
{
    return SplitAt (std::string (reinterpret_cast<const char*> (data), size) + '\0', '\0');
}
} // namespace quillet::fuzz
