#pragma once

#include <string>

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
} // namespace quillet
