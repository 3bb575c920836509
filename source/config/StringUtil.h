#pragma once

#include <string>
#include <string_view>
#include <vector>

/** Small text helpers shared by the configuration files, the engine and the tools.
    Pure functions: any thread, no state. */
namespace quillet
{
/** Replaces every occurrence of find in text by replacement, searching on right
    after each inserted text, so inserted text is never searched again. An empty
    find changes nothing. Allocates. */
void ReplaceAll (std::string& text, const std::string& find, const std::string& replacement);

/** True when text begins with prefix. Does not allocate. */
bool StartsWith (std::string_view text, std::string_view prefix) noexcept;

/** The texts between the separators, in order. One separator at the very end adds
    no piece, and empty text has none; two separators in a row make an empty piece.
    Allocates the pieces. */
std::vector<std::string> SplitAt (std::string_view text, char separator);
} // namespace quillet
