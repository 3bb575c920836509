#pragma once

#include <string>

namespace quillet
{
/** The URL as it may be shown or logged: a password in its user information
    ("http://user:secret@host/") is replaced by "***". Any other text comes back
    unchanged. The URL itself is still used unmasked for requests. Allocates. */
std::string MaskUrlPassword (const std::string& url);
} // namespace quillet
