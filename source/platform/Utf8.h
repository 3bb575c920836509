#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace quillet
{
/** The system keeps text as UTF-8 in std::string; JUCE wants juce::String. This is
    the one conversion between them: the bytes read as UTF-8, as many as the view
    holds. Any thread; allocates. */
inline juce::String FromUtf8 (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace quillet
