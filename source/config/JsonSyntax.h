#pragma once

#include <string>
#include <string_view>

namespace quillet
{
/** Why the text is not one JSON value as RFC 8259 defines it, read by
    nlohmann-json ("at byte 8: syntax error while parsing object - unexpected end
    of input; expected '}'"), or empty text when it is one. Strict: no trailing
    commas, no comments, no single quotes, no control characters inside strings,
    well-formed UTF-8 only, whitespace only around the value. Builds nothing and
    nests without recursion, so no input exhausts the stack. Pure; any thread;
    linear time. */
std::string JsonSyntaxError (std::string_view text);
} // namespace quillet
