/*
 * Adds numeric entries, and writes a block's gathered entries to the log in one call before
 * emptying the buffer.
 */
#include "processor/BlockLog.h"

#include <charconv>

namespace quillet
{
void BlockLog::Add (std::string_view prefix, long long number)
{
    // Twenty digits and a sign fit any long long, so to_chars always has room here.
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), number).ptr;
    Add (prefix, std::string_view (digits, (std::size_t) (end - digits)));
}

void BlockLog::Flush()
{
    if (m_entries.empty())
        return;

    m_log.WriteEntries (m_entries);
    m_entries.clear();
}
} // namespace quillet
