// The width bound of Request and Boundary texts held against {fmt}'s own reading
// of a field: the input is a Request text; a probe formatter parses each field's
// specification exactly as {fmt} parses a string's, and records its width and
// precision. Any field {fmt} reads with a width or precision above the bound must
// have been refused by the engine.

#include "engine/RequestEngine.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct Probe
{
};

std::vector<int> g_sizes; // every width and precision {fmt} read, in order
} // namespace

template <>
struct fmt::formatter<Probe>
{
    fmt::detail::dynamic_format_specs<char> specs;

    auto parse (fmt::format_parse_context& context) -> decltype (context.begin())
    {
        if (context.begin() == context.end())
            return context.begin();

        using Handler = fmt::detail::dynamic_specs_handler<fmt::format_parse_context>;
        auto checker = fmt::detail::specs_checker<Handler> (Handler (specs, context), fmt::detail::type::string_type);
        const auto end = fmt::detail::parse_format_specs (context.begin(), context.end(), checker);
        g_sizes.push_back (specs.width);
        g_sizes.push_back (specs.precision);
        return end;
    }

    auto format (const Probe&, fmt::format_context& context) const -> decltype (context.out()) { return context.out(); }
};

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);

    static quillet::RequestEngine engine;
    bool refused = false;

    try
    {
        std::string inner, body;
        engine.FormatRequest (text, { "5", "3" }, inner, body);
    }
    catch (const std::exception&)
    {
        refused = true;
    }

    g_sizes.clear();
    const Probe probe;

    try
    {
        (void) fmt::formatted_size (fmt::runtime (text), probe, probe);
    }
    catch (const fmt::format_error&)
    {
    }

    for (const auto value : g_sizes)
        if (value > quillet::kMaxFormatWidth && ! refused)
            __builtin_trap();

    return 0;
}
