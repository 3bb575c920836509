#pragma once

#include <string>

namespace quillet
{
/** Replaces every occurrence of find in text by replacement, searching on right
    after each inserted text, so inserted text is never searched again. An empty
    find changes nothing. Allocates. */
void ReplaceAll (std::string& text, const std::string& find, const std::string& replacement);
} // namespace quillet
