/*
 * Takes file-status snapshots of configuration paths and keeps one entry per distinct non-empty
 * path. On each poll it reports a path once its new status has held across two consecutive polls.
 */
#include "processor/ConfigurationWatcher.h"

#include <algorithm>

namespace quillet
{
ConfigurationWatcher::Snapshot ConfigurationWatcher::Take (const std::vector<std::string>& paths)
{
    Snapshot snapshot;

    for (const auto& path : paths)
        if (! path.empty())
            snapshot.emplace_back (path, platform::GetFileStatus (path));

    return snapshot;
}

void ConfigurationWatcher::Watch (const std::vector<std::string>& paths, const Snapshot& before)
{
    m_entries.clear();

    for (const auto& path : paths)
    {
        const auto alreadyWatched = std::any_of (m_entries.begin(), m_entries.end(), [&] (const Entry& e) { return e.path == path; });

        if (path.empty() || alreadyWatched)
            continue;

        const auto earlier = std::find_if (before.begin(), before.end(), [&] (const auto& p) { return p.first == path; });
        // Both known and seen start at this status, so the first poll finds no change unless the
        // file moves after it.
        const auto status = earlier != before.end() ? earlier->second : platform::GetFileStatus (path);
        m_entries.push_back ({ path, status, status, false });
    }
}

std::vector<std::string> ConfigurationWatcher::Poll()
{
    std::vector<std::string> changed;

    for (auto& entry : m_entries)
    {
        const auto now = platform::GetFileStatus (entry.path);

        // Example: known has size 100. A poll sees 150 and marks the entry changing; the next poll
        // sees 150 again, reports the path and makes 150 known. Seeing 170 and then 180 keeps the
        // entry changing until two polls agree.
        if (now == entry.known)
        {
            entry.changing = false; // changed and changed back
        }
        else if (entry.changing && now == entry.seen)
        {
            changed.push_back (entry.path);
            entry.known = now;
            entry.changing = false;
        }
        else
        {
            entry.changing = true; // still being written, or just changed
        }

        entry.seen = now;
    }

    return changed;
}
} // namespace quillet
