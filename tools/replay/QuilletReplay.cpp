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

#include "cli/Arguments.h"
#include "cli/MessageFates.h"
#include "cli/MidiBlock.h"
#include "cli/MidiFileCheck.h"
#include "cli/MidiHex.h"
#include "cli/OutcomeText.h"
#include "headless/HeadlessProcessor.h"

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

    const quillet::tools::OptionTable table {
        { "--bytes", [&] (Arguments& a, const std::string& arg) {
             options.messageBlocks.push_back ({ { ToMessage (quillet::tools::ParseMidiHex (a.ValueOf (arg))), 0 } });
         } },
        { "--block", [&] (Arguments& a, const std::string& arg) {
             Block block;
             int position = 0;

             for (const auto& bytes : quillet::tools::ParseMidiHexBlock (a.ValueOf (arg)))
                 block.push_back ({ ToMessage (bytes), position++ });

             options.messageBlocks.push_back (block);
         } },
        { "--fast", [&] (Arguments&, const std::string&) { options.fast = true; } },
        { "--dry-run", [&] (Arguments&, const std::string&) { options.dryRun = true; } },
        { "--fail-on-error", [&] (Arguments&, const std::string&) { options.failOnError = true; } },
        { "--verbose", [&] (Arguments&, const std::string&) { options.verbose = true; } },
        { "--config", [&] (Arguments& a, const std::string& arg) { options.config = a.PathOf (arg); } },
        { "--sample-rate", [&] (Arguments& a, const std::string& arg) { options.sampleRate = (double) a.NumberOf (arg, 1000, 768000); } },
        { "--block-size", [&] (Arguments& a, const std::string& arg) { options.blockSize = (int) a.NumberOf (arg, 1, 65536); } },
    };

    // Anything else is the MIDI file.
    quillet::tools::ReadArguments (Arguments::From (args), table, options.info, [&] (const std::string& arg) {
        if (arg.rfind ("-", 0) == 0)
            throw UsageError { "unknown option " + arg };

        if (arg.empty())
            throw UsageError { "an empty text is not a MIDI file" };

        if (options.midiFile.isNotEmpty())
            throw UsageError { "only one MIDI file can be played" };

        options.midiFile = arg;
    });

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
        m_processor = quillet::headless::MakeHeadlessProcessor ("quillet-replay", m_options.config);

        if (m_processor == nullptr)
            return quillet::headless::kExitConfiguration;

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
    void WarnAboutTheLog() { quillet::headless::WarnAboutTheLog ("quillet-replay", *m_processor, m_logWarned); }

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
        else if (outcome.kind == quillet::RequestOutcome::Kind::posted)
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
