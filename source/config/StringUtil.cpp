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
} // namespace quillet
