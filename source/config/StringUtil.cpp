#include "config/StringUtil.h"

namespace quillet
{
void ReplaceAll (std::string& text, const std::string& find, const std::string& replacement)
{
    if (find.empty())
        return;

    for (auto pos = text.find (find); pos != std::string::npos; pos = text.find (find, pos))
    {
        text.replace (pos, find.size(), replacement);
        pos += replacement.size();
    }
}

bool StartsWith (std::string_view text, std::string_view prefix) noexcept
{
    return text.substr (0, prefix.size()) == prefix;
}

std::vector<std::string> SplitAt (std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;

    while (start < text.size())
    {
        const auto end = text.find (separator, start);

        if (end == std::string_view::npos)
        {
            pieces.emplace_back (text.substr (start));
            break;
        }

        pieces.emplace_back (text.substr (start, end - start));
        start = end + 1;
    }

    return pieces;
}
} // namespace quillet
