#pragma once

#include "platform/Platform.h"

#include <string>
#include <utility>
#include <vector>

namespace quillet
{
/** Notices when configuration files change on disk: their kind, size,
    modification time or identity (a file saved by writing a new one and renaming
    it over the old has a new inode), so an edit is seen whichever way the editor
    saves. A change counts once the file has stayed the same for one poll, so a
    file still being written is not read half-way.

    Message thread only. Polling queries the file status of each file (it never
    opens one, so it cannot block on a pipe) and allocates only when it reports. */
class ConfigurationWatcher
{
public:
    using Snapshot = std::vector<std::pair<std::string, platform::FileStatus>>;

    /** The status of each (non-empty) path, now. */
    static Snapshot Take (const std::vector<std::string>& paths);

    /** Watches the paths, each as it was in before (taken before a load read it,
        so an edit made during the load is still noticed) or, for a path before
        does not hold, as it is now. */
    void Watch (const std::vector<std::string>& paths, const Snapshot& before);

    /** One poll: the watched paths whose status differs from the one watched and
        is the same as at the previous poll. Each of them is watched in its new
        status from now on, so a change is reported once. */
    std::vector<std::string> Poll();

private:
    struct Entry
    {
        std::string path;
        platform::FileStatus known; // as the configuration in force saw it
        platform::FileStatus seen;  // at the previous poll
        bool changing = false;      // seen differs from known
    };

    std::vector<Entry> m_entries;
};
} // namespace quillet
