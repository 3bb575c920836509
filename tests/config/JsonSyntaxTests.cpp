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

    const Case cases[] = {
        { R"({"mix/chan/0/matrix/mute":1})", "" },
        { R"( {"a":[1,-2.5e+3,true,false,null,"\u00e9\n"],"b":{}} )", "" },
        { "[]", "" },
        { "0", "" },
        { "", "at byte 1: a value is missing" },
        { R"({"a":1,})", "at byte 8: a member name in double quotes is expected" },
        { "[1,]", "at byte 4: ']' does not start a value" },
        { R"({'a':1})", "at byte 2: a member name in double quotes is expected" },
        { R"({"a" 1})", "at byte 6: a ':' must follow a member name" },
        { R"({"a":1} x)", "at byte 9: text follows the end of the value" },
        { R"({"a":01})", "at byte 7: a number must not start with 0" },
        { R"({"a":1.})", "at byte 8: a digit must follow the decimal point" },
        { R"({"a":+1})", "at byte 6: '+' does not start a value" },
        { R"({"a":tru})", "at byte 6: an unknown word (only true, false and null)" },
        { "{\"a\":\"x\ty\"}", "at byte 8: a control character inside a string" },
        { R"({"a":"\x"})", "at byte 8: an unknown escape in a string" },
        { R"({"a":"\u12G4"})", "at byte 8: \\u must be followed by four hex digits" },
        { R"({"a":"open)", "at byte 11: a string is not closed" },
        { R"({"a":1)", "at byte 7: a ',' or '}' is expected" },
        { std::string (256, '[') + std::string (256, ']'), "" },
        { std::string (257, '[') + std::string (257, ']'), "at byte 257: nested deeper than 256" },
        { std::string (100000, '['), "at byte 257: nested deeper than 256" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonSyntaxError (c.text), c.error) << c.text.substr (0, 60);
}
