#pragma once

#include <string>
#include <string_view>

namespace quillet
{
/** Why the text is not one JSON value as RFC 8259 defines it ("at byte 12: a ','
    must be followed by a value"), or empty text when it is one. Strict: no
    trailing commas, no comments, no single quotes, no control characters inside
    strings, whitespace only around the value. Arrays and objects nest at most 256
    deep. Pure; any thread; linear time. */
std::string JsonSyntaxError (std::string_view text);
} // namespace quillet
