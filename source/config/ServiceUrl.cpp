#include "config/ServiceUrl.h"

#include "config/StringUtil.h"

#include <algorithm>
#include <cctype>

namespace quillet
{
std::string ServiceUrlScheme (const std::string& url)
{
    const auto schemeEnd = url.find ("://");

    if (schemeEnd == std::string::npos)
        return {};

    auto scheme = url.substr (0, schemeEnd);
    std::transform (scheme.begin(), scheme.end(), scheme.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return scheme;
}

bool IsServiceSchemeAllowed (const std::string& url)
{
    const auto scheme = ServiceUrlScheme (url);

    if (scheme.empty())
        return true;

    for (const auto& allowed : SplitAt (kServiceProtocols, ','))
        if (scheme == allowed)
            return true;

    return false;
}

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
