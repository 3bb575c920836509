#pragma once

#include "headless/Collector.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace quillet::headless
{
/** Reads raw MIDI bytes (--raw) on a thread of its own until stopped or, for a file
    or standard input, until their end, and hands each read's messages to the
    collector as one group. A named pipe stays open between writers. SysEx messages
    it has to drop are reported on standard error at most once a second.

    The thread owns what it uses (its state and the collector), so that on Windows,
    where a blocking read cannot be woken and the thread is left to the end of the
    process, it never touches an object that has gone. Open, Start and the
    destructor: one owning thread; HasEnded and Error: any thread. */
class RawReader
{
public:
    RawReader (std::string path, std::shared_ptr<Collector> collector);

    /** Stops the thread (within 100 ms; on Windows it is left to the end of the
        process) and closes the input. */
    ~RawReader();

    /** Opens the path ("-": standard input); an empty text on success, else why not. */
    std::string Open();

    /** Starts reading, after Open succeeded. */
    void Start();

    bool HasEnded() const noexcept;

    /** Why reading ended, once HasEnded(); empty at the end of the input. */
    std::string Error() const;

private:
    struct State;
    static void Run (State& state);

    std::shared_ptr<State> m_state; // shared with the reading thread
    std::thread m_thread;
};
} // namespace quillet::headless
