#pragma once

#include "cli/MessageFates.h"
#include "headless/Collector.h"
#include "headless/RawReader.h"
#include "processor/QuilletAudioProcessor.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace quillet::headless
{
/** Stands in for the audio thread: every blockMs a block with what the collector
    gathered since the last one goes to the processor's processBlock (the last
    message of a block is the one posted). Reports dropped messages on standard
    error at most once a second; with verbose prints every message's fate, stamped
    with the block's wall-clock time. Ends when stopped or when the raw input has
    ended and nothing else is listened to; then calls onEnded on its own thread
    with whether reading the raw input failed (after saying why on standard error).

    Start and Stop: one owning thread (the message thread). SetOutcome: the request
    listener, on this thread. */
class BlockThread
{
public:
    struct Settings
    {
        int blockMs = 10;
        int blockSize = 480; ///< samples per block
        bool verbose = false;
        bool rawIsTheOnlySource = false; ///< the raw input's end is the bridge's
        std::string rawPath;             ///< for the failure's line
    };

    /** The processor, collector and raw reader (null without --raw) must outlive the thread. */
    BlockThread (QuilletAudioProcessor& processor, Collector& collector, const RawReader* raw, Settings settings,
                 std::function<void (bool rawFailed)> onEnded);

    /** Stops and joins. */
    ~BlockThread();

    void Start();

    /** Asks the loop to end after the block being processed, and waits for it. */
    void Stop();

    /** Asks the loop to end after the block being processed; returns at once. Any thread. */
    void RequestStop() noexcept { m_stop = true; }

    /** The outcome of the block's last message, for the --verbose lines. */
    void SetOutcome (const RequestOutcome& outcome) { m_fates.SetOutcome (outcome); }

private:
    void Run();
    void PrintFates (const std::vector<juce::MidiMessage>& messages);

    QuilletAudioProcessor& m_processor;
    Collector& m_collector;
    const RawReader* m_raw;
    Settings m_settings;
    std::function<void (bool)> m_onEnded;
    tools::BlockFates m_fates; // this thread
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
} // namespace quillet::headless
