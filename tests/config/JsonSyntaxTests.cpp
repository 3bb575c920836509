/*
 * Checks JsonSyntaxError against a table of texts. It returns an empty string for valid JSON. For
 * anything else it returns the 1-based byte where the first fault lies, followed by the parser's
 * description. The cases cover ordinary JSON, broken structure, unescaped control characters,
 * ill-formed UTF-8, unpaired surrogates and 100000-deep nesting, which must finish without
 * exhausting the stack.
 */
#include "config/JsonSyntax.h"

#include <gtest/gtest.h>

using quillet::JsonSyntaxError;

TEST (JsonSyntax, AcceptsJsonAndNamesTheFirstFaultOfAnythingElse)
{
    struct Case
    {
        std::string text;
        std::string error; // empty: valid
    };

    // The expected messages are built from these shared prefixes, so each case spells out only its
    // own tail; each prefix matches the parser's wording exactly.
    const std::string object = "syntax error while parsing object";
    const std::string value = "syntax error while parsing value - ";
    // The message for input that ends where a value must begin, shared by the empty text and the
    // text of unclosed brackets.
    const std::string noValue = value + "unexpected end of input; expected '[', '{', or a literal";

    // Byte positions count from 1 and may point one past the end. For example, the empty text
    // fails at byte 1, and 100000 open brackets fail at byte 100001.
    const Case cases[] = {
        { R"({"mix/chan/0/matrix/mute":1})", "" },
        { R"( {"a":[1,-2.5e+3,true,false,null,"\u00e9\n"],"b":{}} )", "" },
        { "[]", "" },
        { "0", "" },
        { "{\"caf\xC3\xA9\":\"\xF0\x9F\x8E\xB9\"}", "" },
        { "", "at byte 1: " + noValue },
        { R"({"a":1,})", "at byte 8: " + object + " key - unexpected '}'; expected string literal" },
        { "[1,]", "at byte 4: " + value + "unexpected ']'; expected '[', '{', or a literal" },
        { R"({'a':1})", "at byte 2: " + object + " key - invalid literal; expected string literal" },
        { R"({"a" 1})", "at byte 6: " + object + " separator - unexpected number literal; expected ':'" },
        { R"({"a":1} x)", "at byte 9: " + value + "invalid literal; expected end of input" },
        { R"({"a":01})", "at byte 7: " + object + " - unexpected number literal; expected '}'" },
        { R"({"a":1.})", "at byte 8: " + value + "invalid number; expected digit after '.'" },
        { R"({"a":tru})", "at byte 9: " + value + "invalid literal" },
        { "{\"a\":\"x\ty\"}", "at byte 8: " + value + "invalid string: control character U+0009 (HT) must be escaped to \\u0009 or \\t" },
        { R"({"a":"open)", "at byte 11: " + value + "invalid string: missing closing quote" },
        { R"({"a":1)", "at byte 7: " + object + " - unexpected end of input; expected '}'" },
        // Text that is not UTF-8, which the old hand-written checker let through.
        { "\"\xE9t\xE9\"", "at byte 3: " + value + "invalid string: ill-formed UTF-8 byte" },
        { "\"\xC0\xAF\"", "at byte 2: " + value + "invalid string: ill-formed UTF-8 byte" },
        { "\"\xED\xA0\x80\"", "at byte 3: " + value + "invalid string: ill-formed UTF-8 byte" },
        { "\"\xE2\x82\"", "at byte 4: " + value + "invalid string: ill-formed UTF-8 byte" },
        { R"("\ud800")", "at byte 8: " + value + "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF" },
        // Deep nesting ends without exhausting the stack.
        { std::string (100000, '[') + std::string (100000, ']'), "" },
        { std::string (100000, '['), "at byte 100001: " + noValue },
    };

    // Only the first 60 bytes of a failing text are printed, so the 100000-bracket cases do not
    // flood the log.
    for (const auto& c : cases)
        EXPECT_EQ (JsonSyntaxError (c.text), c.error) << c.text.substr (0, 60);
}
