/*
 * Runs the processor's blocks on a thread of their own. Start launches Run, which sleeps one
 * blockMs interval at a time, takes what the collector gathered, writes it into a MidiBuffer and
 * calls processBlock. Stop sets the atomic flag and joins, and the destructor calls Stop, so the
 * thread ends before its object does. Run returns when stopped or when the raw input is the only
 * source and has ended. It then reports the last drops and any read error, and calls onEnded.
 */
#include "headless/BlockThread.h"

#include "cli/MidiBlock.h"

#include <chrono>
#include <iostream>

namespace quillet::headless
{
BlockThread::BlockThread (QuilletAudioProcessor& processor, Collector& collector, const RawReader* raw, Settings settings,
                          std::function<void (bool)> onEnded)
    : m_processor (processor), m_collector (collector), m_raw (raw), m_settings (std::move (settings)), m_onEnded (std::move (onEnded))
{
}

BlockThread::~BlockThread()
{
    Stop();
}

void BlockThread::Start()
{
    m_thread = std::thread ([this] { Run(); });
}

void BlockThread::Stop()
{
    m_stop = true;

    if (m_thread.joinable())
        m_thread.join();
}

void BlockThread::Run()
{
    using Clock = std::chrono::steady_clock;
    const auto blockSize = m_settings.blockSize;
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi; // cleared and refilled, its storage kept from block to block
    std::vector<juce::MidiMessage> messages;
    const auto interval = std::chrono::milliseconds (m_settings.blockMs);
    auto next = Clock::now();
    std::size_t dropped = 0;
    // Backdated one second, so a drop in the very first block is reported at once.
    auto lastDropReport = Clock::now() - std::chrono::seconds (1);

    const auto reportDropped = [&] {
        std::cerr << "quillet-bridge: " << dropped << " MIDI messages dropped: more than " << Collector::kMaxPending
                  << " arrived within one block; the newest were kept" << std::endl;
        dropped = 0;
        lastDropReport = Clock::now();
    };

    while (! m_stop)
    {
        // After an overrun, next becomes now rather than the missed slot, so late blocks are not
        // run back to back to catch up.
        next = std::max (next + interval, Clock::now());
        std::this_thread::sleep_until (next);
        // TakeAll's drop counts add up across blocks until a report prints and clears them.
        dropped += m_collector.TakeAll (messages);

        // At most once a second, however long a flood lasts.
        if (dropped > 0 && Clock::now() - lastDropReport >= std::chrono::seconds (1))
            reportDropped();

        // A block with no messages skips processBlock entirely.
        if (messages.empty())
        {
            // Standard input or a file that has ended, and nothing else to listen to.
            if (m_raw != nullptr && m_raw->HasEnded() && m_settings.rawIsTheOnlySource)
                break;

            continue;
        }

        tools::MidiBlockWriter writer (midi);
        int position = 0;

        // Messages get sample positions 0, 1, 2 and so on in arrival order. With blockSize 480,
        // every message from the 480th on shares position 479.
        for (const auto& message : messages)
            writer.Add (message, std::min (position++, blockSize - 1));

        // Begin runs before processBlock, so any outcome the request listener sets during it
        // belongs to this block.
        m_fates.Begin();
        m_processor.processBlock (audio, midi);

        if (m_settings.verbose)
            PrintFates (messages);
    }

    // A final report of the remaining drops, not limited to once a second.
    if (dropped > 0)
        reportDropped();

    const auto error = m_raw != nullptr && m_raw->HasEnded() ? m_raw->Error() : std::string();

    if (! error.empty())
        std::cerr << "quillet-bridge: reading " << m_settings.rawPath << " failed: " << error << std::endl;

    if (m_onEnded)
        m_onEnded (! error.empty());
}

void BlockThread::PrintFates (const std::vector<juce::MidiMessage>& messages)
{
    const auto now = juce::Time::getCurrentTime();
    // One stamp serves every line of the block; milliseconds are padded to three digits, so 7
    // becomes "007".
    const auto stamp = (now.formatted ("%H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3)).toStdString();
    tools::FateCounts counts;

    for (const auto& line : m_fates.Describe (
             messages, m_processor.GetRequestEngine(), [&] (std::size_t) { return stamp; }, counts))
        std::cout << line << "\n";

    std::cout << std::flush;
}
} // namespace quillet::headless
