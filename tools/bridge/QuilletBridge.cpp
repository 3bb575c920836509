// quillet-bridge [--input NAME ...] [--virtual NAME] [--raw PATH|-] [--block-ms N] [--quiet|--verbose] [--config PATH]
// quillet-bridge --list
//
// Quillet without a window, for a box in the rack: MIDI from devices
// (juce::MidiInput), from a virtual input other programs connect to, or as raw
// bytes from a raw MIDI port, a named pipe or standard input, handed to a
// QuilletAudioProcessor made as the app makes it (same DC.csv, same log) in blocks
// every --block-ms on a thread of the bridge's own that stands in for the audio
// thread. No audio device is opened. Each request prints one line unless --quiet;
// with --verbose every message does, with the time of its block and what became
// of it. SIGHUP reloads the configuration, as a change to one of its files on disk
// does (each says so in a line); SIGINT and SIGTERM (Ctrl+C, Ctrl+Break on
// Windows) let the running post finish and end with status 0.
// Exit status: 0 when stopped (or when --raw input from a file or standard input
// has ended), 1 when reading --raw failed (a raw MIDI port unplugged) or an --input
// went away (looked for once a second), 2 for bad arguments, 3 at the start when
// the configuration did not load, a MIDI input is not there or --raw cannot be
// opened.

#include "common/Arguments.h"
#include "common/MessageFates.h"
#include "common/MidiBlock.h"
#include "common/MidiByteParser.h"
#include "common/MidiInputs.h"
#include "common/OutcomeText.h"
#include "config/ServiceUrl.h"
#include "platform/MessageBox.h"
#include "processor/QuilletAudioProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#ifdef _WIN32
 #include <fcntl.h>
 #include <io.h>
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
using quillet::tools::Arguments;
using quillet::tools::UsageError;
using Clock = std::chrono::steady_clock;

constexpr int kExitConfiguration = 3;

struct Options
{
    std::vector<std::string> inputs;
    std::string virtualName;
    std::string raw;
    int blockMs = 10;
    bool quiet = false;
    bool verbose = false;
    bool list = false;
    std::string config;
    std::string info; // --help or --version: print and end
};

const char* const kUsage =
    "usage: quillet-bridge [--input NAME ...] [--virtual NAME] [--raw PATH|-] [--block-ms N (10)] [--quiet|--verbose] [--config PATH]\n"
    "       quillet-bridge --list\n"
    "   --input NAME    a MIDI input by its name or a unique part of it (see --list); more than one may be given\n"
    "   --virtual NAME  a virtual MIDI input of that name, for other programs to connect to (ALSA)\n"
    "   --raw PATH      raw MIDI bytes from a raw MIDI port, a named pipe, a file, or - for standard input\n"
    "   --quiet         no line per request; --verbose: a line per message, with its time and what became of it\n"
    "   signals: SIGHUP reloads the configuration; SIGINT and SIGTERM stop after the running post\n"
    "   --help  --version";

Options ParseArguments (const juce::StringArray& args)
{
    Options options;
    auto arguments = Arguments::From (args);

    while (! arguments.AtEnd())
    {
        const auto& arg = arguments.Next();

        if (arg == "--help" || arg == "--version")
            options.info = arg;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--input")
            options.inputs.push_back (arguments.PathOf (arg));
        else if (arg == "--virtual")
            options.virtualName = arguments.PathOf (arg);
        else if (arg == "--raw")
            options.raw = arguments.PathOf (arg);
        else if (arg == "--block-ms")
            options.blockMs = (int) arguments.NumberOf (arg, 1, 1000);
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--config")
            options.config = arguments.PathOf (arg);
        else
            throw UsageError { "unknown argument \"" + arg + "\"" };
    }

    const bool anySource = ! options.inputs.empty() || ! options.virtualName.empty() || ! options.raw.empty();

    if (options.quiet && options.verbose)
        throw UsageError { "--quiet and --verbose say opposite things: give one" };

    if (options.info.empty() && options.list == anySource)
        throw UsageError { options.list ? "--list takes no MIDI source" : "give a MIDI source: --input, --virtual or --raw" };

    return options;
}

// Messages as they arrive from any source, for the block thread to take: at most
// kMaxPending, the newest (the processor queues no more for the display, and only
// the last is posted); older ones are dropped and counted.
class Collector
{
public:
    static constexpr std::size_t kMaxPending = quillet::MidiMessageFifo::kCapacity - 1;

    void Add (std::vector<juce::MidiMessage> messages)
    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        m_pending.insert (m_pending.end(), messages.begin(), messages.end());

        if (m_pending.size() > kMaxPending)
        {
            const auto excess = m_pending.size() - kMaxPending;
            m_pending.erase (m_pending.begin(), m_pending.begin() + (long) excess);
            m_dropped += excess;
        }
    }

    /** Everything pending, and how many were dropped since the last call. */
    std::size_t TakeAll (std::vector<juce::MidiMessage>& out)
    {
        out.clear();
        const std::lock_guard<std::mutex> lock (m_mutex);
        std::swap (out, m_pending);
        return std::exchange (m_dropped, 0);
    }

private:
    std::mutex m_mutex;
    std::vector<juce::MidiMessage> m_pending;
    std::size_t m_dropped = 0;
};

// Signals only set flags; the message thread acts on them. Lock-free atomics are
// safe to write from a signal handler and to read from any thread.
std::atomic<bool> g_reload { false };
std::atomic<bool> g_stop { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal flags must be lock-free");

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent (DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
    {
        g_stop = true;
        return TRUE;
    }

    return FALSE;
}

void InstallSignalHandlers()
{
    SetConsoleCtrlHandler (OnConsoleEvent, TRUE);
}
#else
void OnSignal (int signal)
{
    if (signal == SIGHUP)
        g_reload = true;
    else
        g_stop = true;
}

void InstallSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const auto signal : { SIGHUP, SIGINT, SIGTERM })
        sigaction (signal, &action, nullptr);
}
#endif

// Reads --raw bytes on a thread of its own until stopped or, for a file or
// standard input, until their end. A named pipe stays open between writers.
// The thread owns what it uses (its state and the collector), so that on Windows,
// where a blocking read cannot be woken and the thread is left to the end of the
// process, it never touches an object that has gone.
class RawReader
{
public:
    RawReader (std::string path, std::shared_ptr<Collector> collector)
        : m_state (std::make_shared<State>())
    {
        m_state->path = std::move (path);
        m_state->collector = std::move (collector);
    }

    ~RawReader()
    {
        m_state->stop = true;

#ifdef _WIN32
        if (m_thread.joinable())
            m_thread.detach();
#else
        if (m_thread.joinable())
            m_thread.join();

        if (m_state->fd > 0)
            ::close (m_state->fd);
#endif
    }

    /** Opens the path; an empty text on success, else why not. */
    std::string Open()
    {
        auto& state = *m_state;

        if (state.path == "-")
        {
            state.fd = 0;
#ifdef _WIN32
            // MIDI bytes, not text: no CR-LF or Ctrl+Z handling.
            ::_setmode (0, _O_BINARY);
#endif
            return {};
        }

#ifdef _WIN32
        state.fd = ::_open (state.path.c_str(), _O_RDONLY | _O_BINARY);
#else
        struct stat status
        {
        };

        if (::stat (state.path.c_str(), &status) != 0)
            return std::strerror (errno);

        if (S_ISDIR (status.st_mode))
            return "it is a folder";

        state.isDevice = S_ISCHR (status.st_mode);

        // Read and write, so that the pipe never reads as ended between writers.
        state.fd = S_ISFIFO (status.st_mode) ? ::open (state.path.c_str(), O_RDWR | O_NONBLOCK)
                                             : ::open (state.path.c_str(), O_RDONLY | O_NONBLOCK);
#endif

        return state.fd < 0 ? std::string (std::strerror (errno)) : std::string();
    }

    void Start()
    {
        m_thread = std::thread ([state = m_state] { Run (*state); });
    }

    bool HasEnded() const noexcept { return m_state->ended.load(); }

    /** Why reading ended, once HasEnded(); empty at the end of the input. */
    std::string Error() const { return m_state->error; }

private:
    struct State
    {
        std::string path;
        std::shared_ptr<Collector> collector;
        int fd = -1;
        bool isDevice = false; // a character device: a raw MIDI port
        std::atomic<bool> stop { false };
        std::string error; // written before ended is set
        std::atomic<bool> ended { false };
    };

    static void Run (State& state)
    {
        quillet::tools::MidiByteParser parser;
        std::uint8_t buffer[4096];
        std::size_t reportedSysEx = 0;
        auto lastReport = Clock::now() - std::chrono::seconds (1);

        while (! state.stop)
        {
#ifndef _WIN32
            pollfd descriptor { state.fd, POLLIN, 0 };

            if (::poll (&descriptor, 1, 100) <= 0)
                continue;

            const auto n = ::read (state.fd, buffer, sizeof (buffer));

            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
#else
            // Blocking: the process ends without waiting for this thread.
            const auto n = ::_read (state.fd, buffer, sizeof (buffer));
#endif

            if (n < 0)
            {
                // A raw MIDI port that went away (unplugged) or any other error.
                state.error = std::strerror (errno);
                break;
            }

            if (n == 0)
            {
                // The end of a file or of standard input; a device that reads as
                // ended has gone away.
                if (state.isDevice)
                    state.error = "the port closed";

                break;
            }

            // All messages of one read go into the same block.
            std::vector<juce::MidiMessage> messages;
            parser.Feed (buffer, (std::size_t) n, [&] (const std::uint8_t* bytes, std::size_t size) { messages.emplace_back (bytes, (int) size); });

            if (! messages.empty())
                state.collector->Add (std::move (messages));

            // At most once a second, however many come.
            if (parser.DroppedSysEx() > reportedSysEx && Clock::now() - lastReport >= std::chrono::seconds (1))
            {
                std::cerr << "quillet-bridge: " << parser.DroppedSysEx() - reportedSysEx
                          << " SysEx messages dropped: cut off before their F7, or longer than " << quillet::tools::MidiByteParser::kMaxSysExBytes << " bytes"
                          << std::endl;
                reportedSysEx = parser.DroppedSysEx();
                lastReport = Clock::now();
            }
        }

        state.ended = true;
    }

    std::shared_ptr<State> m_state; // shared with the reading thread
    std::thread m_thread;
};

class BridgeApp : public juce::JUCEApplication,
                  private juce::MidiInputCallback,
                  private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "quillet-bridge"; }
    const juce::String getApplicationVersion() override { return quillet::tools::ToolVersion(); }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto status = Start();
        setApplicationReturnValue (status < 0 ? 0 : status);

        if (status != 0)
            quit();
    }

    void shutdown() override
    {
        stopTimer();
        m_stop = true;

        if (m_blocks.joinable())
            m_blocks.join();

        for (auto& input : m_inputs)
            input->stop();

        m_inputs.clear();
        m_raw = nullptr;
        m_processor = nullptr;
    }

    void systemRequestedQuit() override { g_stop = true; }

private:
    static constexpr int kDone = -1; // --help, --version or --list printed: status 0

    static int Fail (int status, const std::string& text)
    {
        std::cerr << "quillet-bridge: " << text << std::endl;
        return status;
    }

    int Start()
    {
        try
        {
            m_options = ParseArguments (getCommandLineParameterArray());
        }
        catch (const UsageError& e)
        {
            std::cerr << "quillet-bridge: " << e.text << "\n"
                      << kUsage << std::endl;
            return 2;
        }

        if (quillet::tools::PrintHelpOrVersion (m_options.info, "quillet-bridge", kUsage))
            return kDone;

        // Before anything is loaded: a reload asked for during start-up (systemctl
        // reload) is carried out once the bridge runs, and a stop ends it.
        InstallSignalHandlers();

        // No window ever: configuration problems go to standard error.
        quillet::SendMessageBoxesToStandardError();
        // Only asked when needed: with --raw alone no MIDI system is touched.
        const auto devices = m_options.list || ! m_options.inputs.empty() ? juce::MidiInput::getAvailableDevices()
                                                                          : juce::Array<juce::MidiDeviceInfo>();

        if (m_options.list)
        {
            if (devices.isEmpty())
                return Fail (kExitConfiguration, "no MIDI inputs found");

            for (const auto& device : devices)
                std::cout << device.name << std::endl;

            return kDone;
        }

        std::vector<juce::MidiDeviceInfo> chosen;

        for (const auto& name : m_options.inputs)
        {
            juce::MidiDeviceInfo device;

            if (const auto status = FindInput (devices, name, device); status != 0)
                return status;

            chosen.push_back (device);
        }

        const auto config = m_options.config.empty() ? quillet::QuilletAudioProcessor::GetDefaultDeviceConfigFilePath() : m_options.config;

        try
        {
            m_processor = std::make_unique<quillet::QuilletAudioProcessor> (config);
        }
        catch (const std::exception& e)
        {
            return Fail (kExitConfiguration, std::string ("the configuration did not load: ") + e.what());
        }

        if (! m_processor->IsConfigurationLoaded())
            return Fail (kExitConfiguration, "the configuration did not load: " + m_processor->GetLastConfigurationError());

        // On the block thread, within processBlock; with --verbose the block's lines
        // say it after the block.
        if (m_options.verbose)
            m_processor->SetRequestListener ([this] (const quillet::RequestOutcome& outcome) { m_fates.SetOutcome (outcome); });
        else if (! m_options.quiet)
            m_processor->SetRequestListener ([] (const quillet::RequestOutcome& outcome) { std::cout << quillet::tools::DescribeOutcome (outcome) << std::endl; });

        m_processor->SetReloadListener ([] (const std::vector<std::string>& changed, bool loaded) {
            std::string names;

            for (const auto& path : changed)
                names += (names.empty() ? "" : ", ") + juce::File (juce::String::fromUTF8 (path.c_str())).getFileName().toStdString();

            if (loaded)
                std::cout << "quillet-bridge: " << names << " changed on disk: configuration reloaded" << std::endl;
            else
                std::cerr << "quillet-bridge: " << names << " changed on disk: the configuration did not load; the last good configuration stays in force" << std::endl;
        });

        m_sampleRate = 48000.0;
        m_blockSize = std::max (1, (int) (m_sampleRate * m_options.blockMs / 1000));
        m_processor->prepareToPlay (m_sampleRate, m_blockSize);

        if (const auto status = OpenSources (chosen); status != 0)
            return status;

        std::cout << "quillet-bridge: " << m_processor->GetConfiguration().deviceConfigFilePath << ", posting to "
                  << quillet::MaskUrlPassword (m_processor->GetRequestEngine().GetServiceUrl()) << ", log "
                  << m_processor->GetLogFile().getFullPathName() << "; listening" << std::endl;

        startTimer (50);
        m_blocks = std::thread ([this] { RunBlocks(); });
        return 0;
    }

    // The input whose name is name, or else the one whose name holds it
    // (ignoring case); 0, or the exit status after saying why not.
    static int FindInput (const juce::Array<juce::MidiDeviceInfo>& devices, const std::string& name, juce::MidiDeviceInfo& found)
    {
        juce::StringArray names, matches;

        for (const auto& device : devices)
        {
            names.add (device.name);

            if (device.name == juce::String (name))
            {
                found = device;
                return 0;
            }

            if (device.name.containsIgnoreCase (name))
            {
                matches.add (device.name);
                found = device;
            }
        }

        if (matches.size() == 1)
            return 0;

        if (matches.size() > 1)
            return Fail (2, "\"" + name + "\" names more than one MIDI input: " + matches.joinIntoString (", ").toStdString());

        return Fail (kExitConfiguration, "no MIDI input matches \"" + name + "\" ("
                                             + (names.isEmpty() ? std::string ("no MIDI inputs found") : "inputs: " + names.joinIntoString (", ").toStdString())
                                             + ")");
    }

    int OpenSources (const std::vector<juce::MidiDeviceInfo>& chosen)
    {
        for (const auto& device : chosen)
        {
            auto input = juce::MidiInput::openDevice (device.identifier, this);

            if (input == nullptr)
                return Fail (kExitConfiguration, "cannot open the MIDI input " + device.name.toStdString());

            input->start();
            m_inputs.push_back (std::move (input));
            m_chosen.push_back (device);
        }

        if (! m_options.virtualName.empty())
        {
#if JUCE_WINDOWS
            // Windows has no virtual MIDI ports of its own.
            std::unique_ptr<juce::MidiInput> input;
#else
            auto input = juce::MidiInput::createNewDevice (m_options.virtualName, this);
#endif

            if (input == nullptr)
                return Fail (kExitConfiguration, "cannot make the virtual MIDI input " + m_options.virtualName + " on this system");

            input->start();
            m_inputs.push_back (std::move (input));
        }

        if (! m_options.raw.empty())
        {
            m_raw = std::make_unique<RawReader> (m_options.raw, m_collector);

            if (const auto why = m_raw->Open(); ! why.empty())
                return Fail (kExitConfiguration, "cannot read " + m_options.raw + ": " + why);

            m_raw->Start();
        }

        return 0;
    }

    // From a MIDI input's own thread.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        m_collector->Add ({ message });
    }

    // The signals, on the message thread.
    void timerCallback() override
    {
        if (g_reload.exchange (false))
        {
            if (m_processor->ReloadConfiguration())
                std::cout << "quillet-bridge: configuration reloaded" << std::endl;
            else
                std::cerr << "quillet-bridge: the configuration did not load; the last good configuration stays in force" << std::endl;
        }

        if (g_stop)
            m_stop = true;

        // Once a second: an input unplugged ends the bridge with status 1, so that
        // a service manager starts it again (and it finds the input when it is back).
        if (! m_chosen.empty() && ++m_ticks % 20 == 0 && ! m_inputGone)
        {
            if (const auto missing = quillet::tools::MissingInputs (m_chosen, juce::MidiInput::getAvailableDevices()); ! missing.isEmpty())
            {
                std::cerr << "quillet-bridge: the MIDI input " << missing.joinIntoString (", ") << " went away (unplugged?)" << std::endl;
                m_inputGone = true;
                m_stop = true;
            }
        }

        // Once, when the log cannot be written or a write to it failed (a full disk).
        if (const auto problem = m_processor->GetLogProblem(); ! problem.empty() && ! m_logWarned)
        {
            std::cerr << "quillet-bridge: warning: " << problem << std::endl;
            m_logWarned = true;
        }
    }

    // Stands in for the audio thread: a block every --block-ms with what arrived
    // since the last one; the last message of a block is the one posted.
    void RunBlocks()
    {
        juce::AudioBuffer<float> audio (2, m_blockSize);
        juce::MidiBuffer midi; // cleared and refilled, its storage kept from block to block
        std::vector<juce::MidiMessage> messages;
        const auto interval = std::chrono::milliseconds (m_options.blockMs);
        auto next = Clock::now();
        std::size_t dropped = 0;
        auto lastDropReport = Clock::now() - std::chrono::seconds (1);

        const auto reportDropped = [&] {
            std::cerr << "quillet-bridge: " << dropped << " MIDI messages dropped: more than " << Collector::kMaxPending
                      << " arrived within one block; the newest were kept" << std::endl;
            dropped = 0;
            lastDropReport = Clock::now();
        };

        while (! m_stop)
        {
            next = std::max (next + interval, Clock::now());
            std::this_thread::sleep_until (next);
            dropped += m_collector->TakeAll (messages);

            // At most once a second, however long a flood lasts.
            if (dropped > 0 && Clock::now() - lastDropReport >= std::chrono::seconds (1))
                reportDropped();

            if (messages.empty())
            {
                // Standard input or a file that has ended, and nothing else to listen to.
                if (m_raw != nullptr && m_raw->HasEnded() && m_inputs.empty())
                    break;

                continue;
            }

            quillet::tools::MidiBlockWriter writer (midi);
            int position = 0;

            for (const auto& message : messages)
                writer.Add (message, std::min (position++, m_blockSize - 1));

            m_fates.Begin();
            m_processor->processBlock (audio, midi);

            if (m_options.verbose)
                PrintFates (messages);
        }

        if (dropped > 0)
            reportDropped();

        // A source that failed ends the bridge with status 1, so that a service
        // manager starts it again.
        const auto error = m_raw != nullptr && m_raw->HasEnded() ? m_raw->Error() : std::string();

        if (! error.empty())
            std::cerr << "quillet-bridge: reading " << m_options.raw << " failed: " << error << std::endl;

        juce::MessageManager::callAsync ([this, failed = ! error.empty() || m_inputGone] {
            if (failed)
                setApplicationReturnValue (1);

            quit();
        });
    }

    // --verbose: every message of the block just processed, stamped with the
    // block's wall-clock time (HH:MM:SS.mmm).
    void PrintFates (const std::vector<juce::MidiMessage>& messages)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto stamp = (now.formatted ("%H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3)).toStdString();
        quillet::tools::FateCounts counts;

        for (const auto& line : m_fates.Describe (
                 messages, m_processor->GetRequestEngine(), [&] (std::size_t) { return stamp; }, counts))
            std::cout << line << "\n";

        std::cout << std::flush;
    }

    Options m_options;
    quillet::tools::BlockFates m_fates; // the block thread
    std::unique_ptr<quillet::QuilletAudioProcessor> m_processor;
    std::vector<std::unique_ptr<juce::MidiInput>> m_inputs;
    std::unique_ptr<RawReader> m_raw;
    std::shared_ptr<Collector> m_collector = std::make_shared<Collector>(); // shared with the raw reader's thread
    std::thread m_blocks;
    std::atomic<bool> m_stop { false };
    double m_sampleRate = 48000.0;
    int m_blockSize = 480;
    bool m_logWarned = false;                   // message thread
    std::vector<juce::MidiDeviceInfo> m_chosen; // the --input devices, as opened
    int m_ticks = 0;                            // message thread
    std::atomic<bool> m_inputGone { false };    // set by the message thread, read by the block thread
};
} // namespace

// The core is the plug-in's shared code, where this macro only makes the factory;
// the entry point is spelled out.
START_JUCE_APPLICATION (BridgeApp)
JUCE_MAIN_FUNCTION_DEFINITION
