#pragma once

#include "config/Csv.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace juce
{
class MidiMessage;
}

namespace quillet
{
/** The 99 persistent on/off flags that Transform steps read and set. */
using StateFlags = std::array<std::uint8_t, 99>;

/** From one MIDI message to one request: the engine's own copies of the MIDI map,
    the command table and the Boundary text, bound to the processor's state flags
    and VarA.

    Threads: the audio thread (posting), the message thread (the events table and
    configuration reloads). Every public operation takes the engine's one mutex for
    its whole run, so a reload never replaces the tables while a request is built
    from them, and the state flags and VarA are only touched under it. The mutex is
    never held across I/O: holders copy, swap or expand text and let go. */
class RequestEngine
{
public:
    RequestEngine() = default;
    RequestEngine (const RequestEngine&) = delete;
    RequestEngine& operator= (const RequestEngine&) = delete;

    /** Replaces the tables and the Boundary text and binds the state. Message thread.
        The caller builds the copies; under the lock they are only swapped in, and
        the old ones are freed after the lock is released. */
    void Install (CsvTable midiMap, CsvTable commands, std::string boundary,
                  StateFlags& stateFlags, std::int32_t& varA);

    /** Takes the engine's mutex for data that changes with the configuration but is
        kept by the processor (the service URL). Do not call engine operations while
        holding it. */
    [[nodiscard]] std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex> (m_mutex); }

    /** The number of data rows of the installed MIDI map (0 before the first install). */
    std::int32_t GetMidiMapRowCount() const;

    /** The number of data rows of the installed command table. */
    std::int32_t GetCommandRowCount() const;

    /** The installed Boundary text. */
    std::string GetBoundary() const;

private:
    mutable std::mutex m_mutex;
    CsvTable m_midiMap;
    CsvTable m_commands;
    std::string m_boundary;
    StateFlags* m_stateFlags = nullptr;
    std::int32_t* m_varA = nullptr;
};
} // namespace quillet
