#include "config/ServiceUrl.h"

namespace quillet
{
std::string MaskUrlPassword (const std::string& url)
{
    const auto schemeEnd = url.find ("://");
    const auto authorityStart = schemeEnd == std::string::npos ? std::size_t { 0 } : schemeEnd + 3;
    auto authorityEnd = url.find_first_of ("/?#", authorityStart);

    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();

    const auto at = url.rfind ('@', authorityEnd == 0 ? 0 : authorityEnd - 1);

    if (at == std::string::npos || at < authorityStart || at >= authorityEnd)
        return url;

    const auto colon = url.find (':', authorityStart);

    if (colon == std::string::npos || colon > at)
        return url;

    return url.substr (0, colon + 1) + "***" + url.substr (at);
}
} // namespace quillet
