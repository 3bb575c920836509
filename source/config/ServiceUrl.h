#pragma once

#include <string>

namespace quillet
{
/** The only protocols a request or a redirect may use, in libcurl's list form. */
inline constexpr const char* kServiceProtocols = "http,https";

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
