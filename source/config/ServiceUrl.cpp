#include "config/ServiceUrl.h"

namespace quillet
{
std::string MaskUrlPassword (const std::string& url)
{
    // The authority follows "scheme://", or "//" for a URL without a scheme, or
    // starts the text.
    const auto schemeEnd = url.find ("://");
    const auto authorityStart = schemeEnd != std::string::npos ? schemeEnd + 3
                                : url.rfind ("//", 0) == 0     ? std::size_t { 2 }
                                                               : std::size_t { 0 };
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
