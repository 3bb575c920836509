#include "engine/RequestEngine.h"

#include <utility>

namespace quillet
{
void RequestEngine::Install (CsvTable midiMap, CsvTable commands, std::string boundary,
                             StateFlags& stateFlags, std::int32_t& varA)
{
    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        std::swap (m_midiMap, midiMap);
        std::swap (m_commands, commands);
        std::swap (m_boundary, boundary);
        m_stateFlags = &stateFlags;
        m_varA = &varA;
    }
    // The previous tables are released here, outside the lock.
}

std::int32_t RequestEngine::GetMidiMapRowCount() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_midiMap.DataRowCount();
}

std::int32_t RequestEngine::GetCommandRowCount() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_commands.DataRowCount();
}

std::string RequestEngine::GetBoundary() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_boundary;
}
} // namespace quillet
