// quillet-replay [FILE.mid | --bytes "B0 14 7F" ... | --block "90 3C 64;B0 07 64" ...]
//                [--fast] [--dry-run] [--fail-on-error] [--verbose] [--config PATH] [--sample-rate N] [--block-size N]
//
// Feeds MIDI through a real QuilletAudioProcessor, made as the app makes it (so it
// reads the same DC.csv and writes the same log), calling processBlock in blocks
// on an audio-like thread while the JUCE message loop runs the display timer.
// Prints each request and its outcome (with --verbose: every message, with its
// time in the replay and what became of it), and a summary that accounts for
// every message.
// Exit status: 0 when it ran, 2 for bad arguments or an unreadable MIDI file, 3
// when the configuration did not load, 4 with --fail-on-error when a request failed.

#include "common/Arguments.h"
#include "common/MessageFates.h"
#include "common/MidiBlock.h"
#include "common/MidiFileCheck.h"
#include "common/MidiHex.h"
#include "common/OutcomeText.h"
#include "platform/MessageBox.h"
#include "processor/QuilletAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#ifdef _WIN32
 #include <io.h>
 #define isatty _isatty
#else
 #include <unistd.h>
#endif

#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace
{
using quillet::tools::Arguments;
using quillet::tools::UsageError;
using Block = std::vector<std::pair<juce::MidiMessage, int>>; // message, sample position

struct Options
{
    juce::String midiFile;
    std::vector<Block> messageBlocks; // from --bytes and --block, in order
    bool fast = false;
    bool dryRun = false;
    bool failOnError = false;
    bool verbose = false;
    std::string config;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::string info; // --help or --version: print and end
};

const char* const kUsage =
    "usage: quillet-replay FILE.mid [--fast]\n"
    "       quillet-replay --bytes \"B0 14 7F\" [--bytes ...] [--block \"90 3C 64;B0 07 64\" ...]\n"
    "   options: --dry-run  --fail-on-error  --verbose  --config PATH  --sample-rate N (48000)  --block-size N (512)\n"
    "            --help  --version";

juce::MidiMessage ToMessage (const std::vector<std::uint8_t>& bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

Options ParseArguments (const juce::StringArray& args)
{
    Options options;
    auto arguments = Arguments::From (args);

    while (! arguments.AtEnd())
    {
        const auto& arg = arguments.Next();

        if (arg == "--help" || arg == "--version")
            options.info = arg;
        else if (arg == "--bytes")
            options.messageBlocks.push_back ({ { ToMessage (quillet::tools::ParseMidiHex (arguments.ValueOf (arg))), 0 } });
        else if (arg == "--block")
        {
            Block block;
            int position = 0;

            for (const auto& bytes : quillet::tools::ParseMidiHexBlock (arguments.ValueOf (arg)))
                block.push_back ({ ToMessage (bytes), position++ });

            options.messageBlocks.push_back (block);
        }
        else if (arg == "--fast")
            options.fast = true;
        else if (arg == "--dry-run")
            options.dryRun = true;
        else if (arg == "--fail-on-error")
            options.failOnError = true;
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--config")
            options.config = arguments.PathOf (arg);
        else if (arg == "--sample-rate")
            options.sampleRate = (double) arguments.NumberOf (arg, 1000, 768000);
        else if (arg == "--block-size")
            options.blockSize = (int) arguments.NumberOf (arg, 1, 65536);
        else if (arg.rfind ("-", 0) == 0)
            throw UsageError { "unknown option " + arg };
        else if (arg.empty())
            throw UsageError { "an empty text is not a MIDI file" };
        else if (options.midiFile.isEmpty())
            options.midiFile = arg;
        else
            throw UsageError { "only one MIDI file can be played" };
    }

    if (options.info.empty() && options.midiFile.isEmpty() == options.messageBlocks.empty())
        throw UsageError { "give either a MIDI file or --bytes/--block messages" };

    return options;
}

// The file's messages, all tracks merged, placed into blocks by their time.
std::map<long long, Block> ReadMidiFile (const juce::String& path, double sampleRate, int blockSize)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto where = "cannot read the MIDI file " + file.getFullPathName().toStdString();
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        throw UsageError { where };

    // A damaged file is refused with its reason, not half played.
    if (const auto problem = quillet::tools::MidiFileProblem (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()); ! problem.empty())
        throw UsageError { where + ": " + problem };

    // Played as it is: no note-offs made up for notes the file leaves on.
    juce::MemoryInputStream stream (bytes, false);
    juce::MidiFile midiFile;

    if (! midiFile.readFrom (stream, false))
        throw UsageError { where };

    midiFile.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence merged;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        merged.addSequence (*midiFile.getTrack (t), 0.0);

    merged.sort();
    std::map<long long, Block> blocks;

    for (const auto* event : merged)
    {
        // Meta events order the file; a MIDI device never sends them.
        if (event->message.isMetaEvent())
            continue;

        const auto sample = (long long) std::llround (event->message.getTimeStamp() * sampleRate);
        blocks[sample / blockSize].push_back ({ event->message, (int) (sample % blockSize) });
    }

    return blocks;
}

class ReplayApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "quillet-replay"; }
    const juce::String getApplicationVersion() override { return quillet::tools::ToolVersion(); }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto status = Start();
        setApplicationReturnValue (status == kInfoShown ? 0 : status);

        if (status != 0)
            quit();
    }

    void shutdown() override
    {
        if (m_audio.joinable())
            m_audio.join();

        m_processor = nullptr;
    }

    void systemRequestedQuit() override
    {
        m_stop = true;
    }

private:
    static constexpr int kInfoShown = -1; // --help or --version: ends with status 0

    int Start()
    {
        try
        {
            m_options = ParseArguments (getCommandLineParameterArray());

            if (quillet::tools::PrintHelpOrVersion (m_options.info, "quillet-replay", kUsage))
                return kInfoShown;

            if (m_options.midiFile.isNotEmpty())
                m_blocks = ReadMidiFile (m_options.midiFile, m_options.sampleRate, m_options.blockSize);
            else
                for (std::size_t i = 0; i < m_options.messageBlocks.size(); ++i)
                    m_blocks[(long long) i] = m_options.messageBlocks[i];
        }
        catch (const UsageError& e)
        {
            std::cerr << "quillet-replay: " << e.text << "\n"
                      << kUsage << std::endl;
            return 2;
        }

        // A command-line tool: configuration problems go to standard error, also on a desktop.
        quillet::SendMessageBoxesToStandardError();

        const auto config = m_options.config.empty() ? quillet::QuilletAudioProcessor::GetDefaultDeviceConfigFilePath()
                                                     : m_options.config;

        try
        {
            m_processor = std::make_unique<quillet::QuilletAudioProcessor> (config);
        }
        catch (const std::exception& e)
        {
            std::cerr << "quillet-replay: the configuration did not load: " << e.what() << std::endl;
            return 3;
        }

        if (! m_processor->IsConfigurationLoaded())
        {
            std::cerr << "quillet-replay: the configuration did not load: " << m_processor->GetLastConfigurationError() << std::endl;
            return 3;
        }

        m_processor->SetPostingEnabled (! m_options.dryRun);
        m_processor->SetRequestListener ([this] (const auto& outcome) { Print (outcome); });
        m_processor->prepareToPlay (m_options.sampleRate, m_options.blockSize);

        WarnAboutTheLog();

        std::cout << "quillet-replay: " << m_processor->GetConfiguration().deviceConfigFilePath << ", log " << m_processor->GetLogFile().getFullPathName() << std::endl;
        m_audio = std::thread ([this] { Play(); });
        return 0;
    }

    // Once: at the start when the log cannot be written, or at the end when
    // writing it failed on the way (a full disk).
    void WarnAboutTheLog()
    {
        if (const auto problem = m_processor->GetLogProblem(); ! problem.empty() && ! m_logWarned)
        {
            std::cerr << "quillet-replay: warning: " << problem << std::endl;
            m_logWarned = true;
        }
    }

    // On the audio-like thread, within processBlock.
    void Print (const quillet::RequestOutcome& outcome)
    {
        ++m_requests;
        m_fates.SetOutcome (outcome);

        // With --verbose the block's lines say it, after the block.
        if (! m_options.verbose)
            std::cout << "block " << m_currentBlock << ": " << quillet::tools::DescribeOutcome (outcome) << std::endl;

        if (quillet::tools::IsFailure (outcome))
            ++m_failed;
        else if (outcome.result == quillet::RequestOutcome::Result::posted)
            ++m_posted;
    }

    // The audio-like thread: every block in real time, or only the blocks with
    // MIDI as fast as the posts allow.
    void Play()
    {
        juce::AudioBuffer<float> buffer (2, m_options.blockSize);
        const bool realTime = m_options.midiFile.isNotEmpty() && ! m_options.fast;
        const auto lastBlock = m_blocks.empty() ? 0 : m_blocks.rbegin()->first;
        const auto blockSeconds = m_options.blockSize / m_options.sampleRate;
        const bool showProgress = realTime && lastBlock * blockSeconds > 3.0 && ::isatty (2);
        const auto start = std::chrono::steady_clock::now();
        int messages = 0, blocks = 0;

        const auto play = [&] (long long index, const Block* block) {
            juce::MidiBuffer midi;
            quillet::tools::MidiBlockWriter writer (midi);

            if (block != nullptr)
                for (const auto& [message, position] : *block)
                    writer.Add (message, position);

            m_currentBlock = index;
            m_fates.Begin();
            m_processor->processBlock (buffer, midi);

            if (block != nullptr)
            {
                messages += (int) block->size();
                ++blocks;
                Account (index, *block);
            }
        };

        if (realTime)
        {
            for (long long index = 0; index <= lastBlock && ! m_stop; ++index)
            {
                std::this_thread::sleep_until (start + std::chrono::duration<double> (index * blockSeconds));
                const auto it = m_blocks.find (index);
                play (index, it == m_blocks.end() ? nullptr : &it->second);

                if (showProgress && index % 64 == 0)
                {
                    const auto done = (int) (40 * index / std::max (1LL, lastBlock));
                    std::cerr << "\r[" << std::string ((std::size_t) done, '#') << std::string ((std::size_t) (40 - done), ' ') << "] "
                              << (int) (index * blockSeconds) << " s / " << (int) (lastBlock * blockSeconds) << " s" << std::flush;
                }
            }

            if (showProgress)
                std::cerr << "\r" << std::string (60, ' ') << "\r" << std::flush;
        }
        else
        {
            for (const auto& [index, block] : m_blocks)
            {
                if (m_stop)
                    break;

                play (index, &block);
            }
        }

        m_messages = messages;
        m_blocksPlayed = blocks;

        // One more timer tick, so the log holds the timer's line too.
        juce::MessageManager::callAsync ([this] {
            juce::Timer::callAfterDelay (700, [this] {
                std::cout << "messages: " << m_messages << ", blocks: " << m_blocksPlayed << ", requests: " << m_requests.load()
                          << ", posted: " << m_posted.load() << ", failed: " << m_failed.load() << m_counts.Text();

                if (m_options.dryRun)
                    std::cout << " (dry run)";

                std::cout << std::endl;
                WarnAboutTheLog();

                if (m_options.failOnError && m_failed.load() > 0)
                    setApplicationReturnValue (4);

                quit();
            });
        });
    }

    // What became of each message of a block just played: counted, and with
    // --verbose printed with its time in the replay ("1.250 s").
    void Account (long long index, const Block& block)
    {
        std::vector<juce::MidiMessage> messages;

        for (const auto& [message, position] : block)
            messages.push_back (message);

        const auto stamp = [&] (std::size_t i) {
            const auto seconds = (double) (index * m_options.blockSize + block[i].second) / m_options.sampleRate;
            return juce::String (seconds, 3).toStdString() + " s";
        };

        const auto lines = m_fates.Describe (messages, m_processor->GetRequestEngine(), stamp, m_counts);

        if (m_options.verbose)
            for (const auto& line : lines)
                std::cout << line << "\n";

        if (m_options.verbose)
            std::cout << std::flush;
    }

    Options m_options;
    std::map<long long, Block> m_blocks;
    std::unique_ptr<quillet::QuilletAudioProcessor> m_processor;
    std::thread m_audio;
    std::atomic<bool> m_stop { false };
    std::atomic<long long> m_currentBlock { 0 };
    std::atomic<int> m_requests { 0 }, m_posted { 0 }, m_failed { 0 };
    int m_messages = 0, m_blocksPlayed = 0;
    quillet::tools::BlockFates m_fates;  // audio-like thread
    quillet::tools::FateCounts m_counts; // audio-like thread, then read after it ended
    bool m_logWarned = false;            // message thread
};
} // namespace

// The core is the plug-in's shared code, where this macro only makes the factory;
// the entry point is spelled out.
START_JUCE_APPLICATION (ReplayApp)
JUCE_MAIN_FUNCTION_DEFINITION
