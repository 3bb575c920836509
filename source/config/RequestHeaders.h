#pragma once

#include "config/ServiceUrl.h"

#include <string>
#include <string_view>
#include <vector>

/** Headers that requests carry, from DC.csv: "Header:NAME,value" for the Service's
    origin (its scheme, host and port; relative Urls and absolute ones to the same
    origin included), "Header:NAME@ORIGIN,value" for another device. Header values
    are secrets: they are sent only to their origin (also after redirects) and are
    shown and logged only as "NAME: ***". */
namespace quillet
{
inline constexpr std::string_view kHeaderKeyPrefix = "Header:";

/** True for a DC.csv key that starts with "Header:". */
bool IsHeaderKey (std::string_view key) noexcept;

/** One header key of DC.csv, read. */
struct HeaderSetting
{
    std::string origin; ///< as ReadOrigin gives it; empty: the Service's origin
    std::string name;
    std::string value; ///< a secret: never shown or logged
};

/** Reads a "Header:" key and its value. Empty text when they can be used,
    otherwise what is wrong, naming the key and never the value: a name that is not
    an HTTP token, a name Quillet sets itself (Content-Type: use the ContentType
    column; Content-Length, Transfer-Encoding, Host), an origin that is not one, an
    empty value, a value with a control character. Any thread; allocates. */
std::string ReadHeaderSetting (const std::string& key, const std::string& value, HeaderSetting& setting);

/** "NAME: ***": how a header is shown and logged. */
std::string MaskedHeader (const std::string& name);

/** A header as it is sent, and as it may be shown. */
struct HeaderLine
{
    std::string line;   ///< "NAME: value"
    std::string masked; ///< "NAME: ***"
};

/** What requests carry to each origin, made once for each configuration from the
    Service URL, its TLS settings and the header keys: the Service's origin gets
    the TLS settings and the "Header:NAME" headers, another origin its
    "Header:NAME@ORIGIN" headers and libcurl's own TLS checks. Immutable once made,
    so the posting thread may read it while a reload makes the next one. */
class OriginSettings
{
public:
    OriginSettings() = default;
    OriginSettings (const std::string& serviceUrl, TlsSettings serviceTls, const std::vector<HeaderSetting>& headers);

    /** The Service URL's origin (see UrlOrigin); empty when it has none. */
    const std::string& ServiceOrigin() const noexcept { return m_serviceOrigin; }

    /** The Service's TLS settings, as DC.csv gives them. */
    const TlsSettings& ServiceTls() const noexcept { return m_serviceTls; }

    /** True when any header is set, for any origin. */
    bool HasHeaders() const noexcept { return ! m_headers.empty(); }

    /** The headers for requests to the origin (as UrlOrigin gives it); empty for an
        origin without headers, and for the empty text. */
    const std::vector<HeaderLine>& HeadersFor (const std::string& origin) const noexcept;

    /** The TLS settings for the origin: the Service's for its own origin, libcurl's
        defaults (the system's authorities, host names checked) for any other. */
    const TlsSettings& TlsFor (const std::string& origin) const noexcept;

private:
    std::string m_serviceOrigin;
    TlsSettings m_serviceTls;
    std::vector<std::pair<std::string, std::vector<HeaderLine>>> m_headers; // origin -> headers, in DC.csv order
};
} // namespace quillet
