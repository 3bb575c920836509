// The strict JSON check (nlohmann-json's reader) on arbitrary bytes: it must end
// on every input (it nests without recursion, so no input exhausts the stack), and
// a fault must name a byte within the text or just past its end.

#include "config/JsonSyntax.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto error = quillet::JsonSyntaxError (text);

    if (! error.empty())
    {
        if (error.rfind ("at byte ", 0) != 0)
            __builtin_trap();

        const auto at = std::strtoull (error.c_str() + 8, nullptr, 10);

        if (at < 1 || at > size + 1)
            __builtin_trap();
    }

    return 0;
}
