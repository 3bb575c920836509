/*
 * Checks JSON syntax by running nlohmann-json's SAX parser with a handler that accepts every
 * event, so no document is built. The handler records only the first parse error. JsonSyntaxError
 * returns that text, which stays empty when the parser met no error.
 */
#include "config/JsonSyntax.h"

#include <nlohmann/json.hpp>

namespace quillet
{
namespace
{
// Reads without building anything; keeps the first fault.
struct Checker : nlohmann::json_sax<nlohmann::json>
{
    // Each event handler returns true so parsing continues until the end or an error.
    bool null() override { return true; }
    bool boolean (bool) override { return true; }
    bool number_integer (number_integer_t) override { return true; }
    bool number_unsigned (number_unsigned_t) override { return true; }
    bool number_float (number_float_t, const string_t&) override { return true; }
    bool string (string_t&) override { return true; }
    bool binary (binary_t&) override { return true; }
    bool start_object (std::size_t) override { return true; }
    bool key (string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array (std::size_t) override { return true; }
    bool end_array() override { return true; }

    bool parse_error (std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        // "[json.exception.parse_error.101] parse error at line 1, column 8: <what>"
        std::string what = e.what();
        // Keeps only the reason after "column N: " and prefixes the byte position. When that
        // pattern is missing, the whole what() text is kept.
        const auto column = what.find (", column ");
        const auto reason = column == std::string::npos ? std::string::npos : what.find (": ", column);
        error = "at byte " + std::to_string (position) + ": " + (reason == std::string::npos ? what : what.substr (reason + 2));

        // The bytes it quotes may be anything, also what is not UTF-8: not shown.
        if (const auto lastRead = error.find ("; last read: "); lastRead != std::string::npos)
        {
            const auto expected = error.find ("; expected ", lastRead);
            // The cut stops at "; expected" so the hint about the expected token survives. Without
            // that hint, everything from "; last read: " on is dropped.
            error.erase (lastRead, expected == std::string::npos ? std::string::npos : expected - lastRead);
        }

        // Returning false stops the parse, so only the first fault is recorded.
        return false;
    }

    std::string error;
};
} // namespace

std::string JsonSyntaxError (std::string_view text)
{
    Checker checker;
    nlohmann::json::sax_parse (text.begin(), text.end(), &checker);
    return checker.error;
}
} // namespace quillet
