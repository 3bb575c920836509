#include "config/ServiceUrl.h"

#include "config/StringUtil.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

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

    // A URL without a scheme passes; a written scheme must equal one comma-separated entry of
    // kServiceProtocols.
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

    // A first colon after the '@' belongs to the port, so there is no password to mask.
    if (colon == std::string::npos || colon > at)
        return url;

    return url.substr (0, colon + 1) + "***" + url.substr (at);
}

namespace
{
struct UrlDeleter
{
    void operator() (CURLU* url) const noexcept { curl_url_cleanup (url); }
};

using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// One part of a parsed URL, or nothing when the URL does not have it.
std::optional<std::string> UrlPart (CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;

    // On any error, or when the part is absent, this gives nothing. Text libcurl returned is
    // copied and then released with curl_free.
    if (curl_url_get (url, part, &text, flags) != CURLUE_OK || text == nullptr)
        return std::nullopt;

    std::string value (text);
    curl_free (text);
    return value;
}

std::string Lower (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

// The URL parsed with the flags libcurl's transfers use for a URL without a scheme.
UrlHandle ParseUrl (const std::string& url)
{
    UrlHandle handle (curl_url());

    // CURLU_GUESS_SCHEME lets text without a scheme parse, and CURLU_NON_SUPPORT_SCHEME admits
    // schemes this libcurl was not built for. A null handle means the text is no URL.
    if (handle == nullptr || curl_url_set (handle.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;

    return handle;
}

std::string OriginOf (CURLU* url)
{
    const auto scheme = UrlPart (url, CURLUPART_SCHEME);
    const auto host = UrlPart (url, CURLUPART_HOST);
    const auto port = UrlPart (url, CURLUPART_PORT, CURLU_DEFAULT_PORT);

    if (! scheme || ! host || ! port || host->empty())
        return {};

    const auto lowerScheme = Lower (*scheme);

    if (lowerScheme != "http" && lowerScheme != "https")
        return {};

    return lowerScheme + "://" + Lower (*host) + ":" + *port;
}
} // namespace

std::string UrlOrigin (const std::string& url)
{
    const auto handle = ParseUrl (url);
    return handle == nullptr ? std::string() : OriginOf (handle.get());
}

std::optional<std::string> ReadOrigin (const std::string& text)
{
    // Written as an origin: a scheme, no user information, at most a final '/'.
    if (ServiceUrlScheme (text).empty())
        return std::nullopt;

    const auto handle = ParseUrl (text);

    if (handle == nullptr || UrlPart (handle.get(), CURLUPART_USER) || UrlPart (handle.get(), CURLUPART_QUERY)
        || UrlPart (handle.get(), CURLUPART_FRAGMENT) || UrlPart (handle.get(), CURLUPART_PATH).value_or ("/") != "/")
        return std::nullopt;

    auto origin = OriginOf (handle.get());

    if (origin.empty())
        return std::nullopt;

    return origin;
}

std::string UrlSchemeAndAuthority (const std::string& url)
{
    const auto schemeEnd = url.find ("://");
    const auto authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    return url.substr (0, url.find_first_of ("/?#", authorityStart));
}

void AppendPercentEncoded (std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";

    for (const auto c : text)
    {
        // Only the unreserved characters pass unchanged. Any other byte becomes '%' and two
        // uppercase hex digits, so a space gives "%20" and the byte 0xC3 gives "%C3".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~')
        {
            out += c;
        }
        else
        {
            out += '%';
            out += kHex[(unsigned char) c >> 4];
            out += kHex[(unsigned char) c & 15];
        }
    }
}
} // namespace quillet
