/*
 * Checks "Header:" keys and builds OriginSettings, a table of header lines and TLS settings per
 * origin. ReadHeaderSetting splits a key into a name and an optional origin and rejects bad names,
 * names set elsewhere, bad origins and bad values. The OriginSettings constructor groups the
 * accepted headers by origin. HeadersFor and TlsFor then look them up by exact origin text.
 */
#include "config/RequestHeaders.h"

#include "config/CommandRequest.h"

#include <algorithm>
#include <cctype>

namespace quillet
{
namespace
{
// RFC 9110's token characters.
bool IsTokenCharacter (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || std::string_view ("!#$%&'*+-.^_`|~").find (c) != std::string_view::npos;
}

bool EqualsIgnoringCase (std::string_view a, std::string_view b) noexcept
{
    // Casting to unsigned char keeps tolower defined for bytes above 127. Unequal lengths fail
    // before any character is compared.
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
}
} // namespace

bool IsHeaderKey (std::string_view key) noexcept
{
    // substr clamps to the key's length, so a key shorter than the prefix compares unequal instead
    // of throwing.
    return key.substr (0, kHeaderKeyPrefix.size()) == kHeaderKeyPrefix;
}

std::string ReadHeaderSetting (const std::string& key, const std::string& value, HeaderSetting& setting)
{
    setting = {};
    const auto rest = key.substr (kHeaderKeyPrefix.size());
    const auto at = rest.find ('@');
    setting.name = rest.substr (0, at);

    if (setting.name.empty() || ! std::all_of (setting.name.begin(), setting.name.end(), IsTokenCharacter))
        return key + ": \"" + setting.name + "\" is not a header name (letters, digits and !#$%&'*+-.^_`|~ only)";

    if (EqualsIgnoringCase (setting.name, "Content-Type"))
        return key + ": Quillet sets Content-Type itself; give a command's content type in the ContentType column of the command file";

    for (const auto* own : { "Content-Length", "Transfer-Encoding", "Host" })
        if (EqualsIgnoringCase (setting.name, own))
            return key + ": Quillet sets " + own + " itself";

    if (at != std::string::npos)
    {
        const auto origin = ReadOrigin (rest.substr (at + 1));

        if (! origin)
            return key + ": \"" + rest.substr (at + 1) + "\" is not an origin such as https://192.168.1.60:8443 (http or https, a host, a port if not the usual one, no path)";

        setting.origin = *origin;
    }

    // The value is checked last and setting.value is assigned only on success, so a rejected
    // setting never holds the value.
    if (value.empty())
        return key + " has an empty value";

    if (HasControlCharacter (value))
        return key + ": the value holds a control character (such as a line break)";

    setting.value = value;
    return {};
}

std::string MaskedHeader (const std::string& name)
{
    return name + ": ***";
}

OriginSettings::OriginSettings (const std::string& serviceUrl, TlsSettings serviceTls, const std::vector<HeaderSetting>& headers)
    : m_serviceOrigin (UrlOrigin (serviceUrl)),
      m_serviceTls (std::move (serviceTls))
{
    for (const auto& header : headers)
    {
        // A header without its own origin goes to the Service's origin.
        const auto& origin = header.origin.empty() ? m_serviceOrigin : header.origin;

        // Without an origin (an empty or unusable Service URL) the header can go nowhere.
        if (origin.empty())
            continue;

        // A linear search keeps origins in order of first appearance. A later header for the same
        // origin appends to its list.
        auto entry = std::find_if (m_headers.begin(), m_headers.end(), [&] (const auto& e) { return e.first == origin; });

        if (entry == m_headers.end())
            entry = m_headers.insert (m_headers.end(), { origin, {} });

        entry->second.push_back ({ header.name + ": " + header.value, MaskedHeader (header.name) });
    }
}

const std::vector<HeaderLine>& OriginSettings::HeadersFor (const std::string& origin) const noexcept
{
    // A static empty list gives a reference that stays valid after the call.
    static const std::vector<HeaderLine> none;

    if (origin.empty())
        return none;

    for (const auto& [headerOrigin, lines] : m_headers)
        if (headerOrigin == origin)
            return lines;

    return none;
}

const TlsSettings& OriginSettings::TlsFor (const std::string& origin) const noexcept
{
    static const TlsSettings defaults;
    // An empty origin never gets the Service's settings, even when the Service has no origin.
    return ! origin.empty() && origin == m_serviceOrigin ? m_serviceTls : defaults;
}
} // namespace quillet
