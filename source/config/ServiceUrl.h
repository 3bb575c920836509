#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet
{
/** The only protocols a request or a redirect may use, in libcurl's list form. */
inline constexpr const char* kServiceProtocols = "http,https";

/** How the certificate of an https service is checked. Certificates are always
    checked against an authority: the system's, or the one in the CA file. */
struct TlsSettings
{
    std::string caFile;     ///< a PEM file with the device's certificate or its authority; empty: the system's
    bool verifyHost = true; ///< the certificate must name the URL's host

    bool operator== (const TlsSettings& other) const { return caFile == other.caFile && verifyHost == other.verifyHost; }
    bool operator!= (const TlsSettings& other) const { return ! (*this == other); }
};

/** The URL's scheme in lower case ("http" for "HTTP://host/"), or empty when the
    text has no "scheme://". Allocates. */
std::string ServiceUrlScheme (const std::string& url);

/** True when the URL has no scheme or one of kServiceProtocols. */
bool IsServiceSchemeAllowed (const std::string& url);

/** The URL as it may be shown or logged: a password in its user information
    ("http://user:secret@host/") is replaced by "***". Any other text comes back
    unchanged. The URL itself is still used unmasked for requests. Allocates. */
std::string MaskUrlPassword (const std::string& url);

/** The origin of a URL as libcurl reads it (its own URL parser, so the two never
    disagree about the host): "scheme://host:port", scheme and host in lower case,
    the port always written (80 and 443 when the URL has none). A URL without
    "scheme://" is read as libcurl reads it (http, mostly). Empty text when libcurl
    would not parse it or its scheme is neither http nor https. Any thread;
    allocates. */
std::string UrlOrigin (const std::string& url);

/** The origin that a text written as an origin names ("https://lights.local:8443",
    a final '/' allowed): nothing when the text also holds a path, a query, a
    fragment, user information, or is no http or https URL. Any thread; allocates. */
std::optional<std::string> ReadOrigin (const std::string& text);

/** The scheme and authority of the URL as written ("http://user:pw@host:8080" of
    "http://user:pw@host:8080/api?x=1"); for a text without "scheme://", the text
    before its first '/', '?' or '#'. Allocates. */
std::string UrlSchemeAndAuthority (const std::string& url);

/** Appends text to out with every byte percent-encoded (upper-case hex digits)
    but RFC 3986's unreserved characters: A-Z, a-z, 0-9, '-', '.', '_' and '~'.
    Allocates only as out grows. */
void AppendPercentEncoded (std::string& out, std::string_view text);
} // namespace quillet
