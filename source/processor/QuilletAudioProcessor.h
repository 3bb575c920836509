#pragma once

#include "engine/RequestEngine.h"
#include "platform/Version.h"
#include "processor/BlockLog.h"
#include "processor/ConfigurationLoader.h"
#include "processor/ConfigurationReporter.h"
#include "processor/ConfigurationWatcher.h"
#include "processor/HttpPoster.h"
#include "processor/MidiEventList.h"
#include "processor/MidiMessageFifo.h"
#include "processor/ProcessorLog.h"
#include "processor/RequestMailbox.h"
#include "processor/RequestOutcome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet
{

/** The running system: the plug-in's lifecycle and host overrides, and the
    operations that tie its parts together. Each part owns its resources: the log
    (ProcessorLog), the configuration files (ConfigurationLoader, giving the
    Configuration value kept here), the request engine (tables, state flags, VarA,
    service URL), the HTTP poster (libcurl), the queue of received MIDI
    (MidiMessageFifo) and the list on display (MidiEventList).

    Threads: the message thread constructs and destroys it and runs the timer, the
    editor and configuration reloads; the audio device thread runs processBlock.
    What crosses threads: the MIDI queue (lock-free, one writer, one reader), the
    poster's in-progress flag and the posting switch (atomics), the log (its file's
    lock), and the request engine (its own mutex). */
class QuilletAudioProcessor : public juce::AudioProcessor,
                              public juce::Timer
{
public:
    /** Opens the log, loads the configuration from
        <documents>/Marrowick/Quillet/DC.csv (platform::GetDefaultDeviceConfigFilePath)
        and starts the 500 ms timer; configuration problems go to the host's
        reporter, which must outlive the processor. Message thread. Errors that the
        configuration loaders do not catch leave the constructor (see
        CreateProcessorOrShowError). */
    explicit QuilletAudioProcessor (ConfigurationReporter& reporter);

    /** As above, reading the device configuration from the given path (the tools'
        --config). */
    QuilletAudioProcessor (std::string deviceConfigFilePath, ConfigurationReporter& reporter);

    ~QuilletAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Queues every event for the display, silences the audio, posts the request of
        the block's last event and leaves the events to the host as they came. Audio
        thread; linear in the block's events.

        In a plug-in host (IsPlugIn) the track's audio passes unchanged and the
        block's last event goes to the posting thread through a one-slot mailbox
        (RequestMailbox): processBlock then never waits for the network, takes no
        lock that work is done under, writes no file and allocates nothing; the
        request's log lines and outcome follow on the posting thread.
        Never throws. A block without MIDI neither allocates nor locks; queuing a
        short message allocates nothing. A block with MIDI logs, may wait for the
        engine's mutex (held only briefly by the message thread) and for a "Send
        again" block (at most one post's bound), and performs at most one bounded
        HTTP transfer. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Goes on in a new log file when the current one is full; every second tick
        (once a second) reloads the configuration when one of its files has changed
        on disk; then drains the FIFO into the event list, whatever the poster does,
        and counts the events the FIFO had no room for. Message thread. */
    void timerCallback() override;

    //==============================================================================
    /** Appends one line: the milliseconds since the log was opened, a space and the
        message. Any thread; serialised by the log file. Allocates and writes a file. */
    void Log (std::string message);

    /** As above; the text is taken up to its first NUL character. */
    void Log (const juce::String& message);

    /** A literal goes to the std::string overload. */
    void Log (const char* message) { Log (std::string (message)); }

    /** Loads DC.csv, the command file and the MIDI map, and installs them (with the
        service URL) into the request engine only when all three have loaded: after
        a failure the last good configuration stays in force, and it is what
        GetConfiguration and the summary show (with "Last load failed at ..."
        added). Message thread. Returns false after reporting a problem the loaders
        detect; errors of the CSV reader in the device configuration or command
        file leave it as they came. The files the load named are watched for
        changes from then on, also when it failed. */
    bool LoadAll();

    /** LoadAll as "Reload All" and a change on disk run it: an error the readers
        raise is shown in the "Configuration Error" box (and logged) instead of
        leaving. True when everything loaded. Message thread. */
    bool ReloadConfiguration();

    /** Reports a configuration problem to the host's reporter: the text, the
        detail when there is one (where: "<file>:<line>: ..."), for a missing DC.csv
        the folder it belongs in, and when the configuration still in force was
        loaded. Logs the text and the detail. Message thread; returns at once. */
    void ShowConfigurationError (std::string text, std::string detail = {});

    /** The configuration summary the editor paints, one line each: version, DC.csv,
        the command and map files with their row counts, the service URL (password
        masked, header values never shown), when the configuration in force was
        loaded, the MIDI inputs enabled (when the host says), and, when there is
        something to say, a load that failed since, the log's problem and the
        events not shown. Message thread. */
    juce::String GetStatusText() const;

    /** Sets the 99 state flags and VarA to 0. Any thread. */
    void ClearState();

    /** Where the summary learns which MIDI inputs are enabled: the window app gives
        the names from its device manager, once, for every processor it makes (its
        Options menu's "Reset to default state" makes a new one). Without it the
        summary has no such line (the tools). An empty function takes it away.
        Message thread. */
    static void SetMidiInputsProvider (std::function<juce::StringArray()> provider);

    /** Sends the message's request again, as if it had arrived alone in a block:
        on a thread of the processor's own, one block at a time with the audio
        thread's, so the message thread never waits for the network. Its row and
        outcome appear in the events table as a new event. Message thread. */
    void SendAgain (const juce::MidiMessage& message);

    /** Called on the message thread after a file of the configuration changed on
        disk and was read again: the files that changed, and whether everything
        loaded (when not, the problem has been shown). For the bridge; the window
        shows it itself. */
    void SetReloadListener (std::function<void (const std::vector<std::string>& changed, bool loaded)> listener)
    {
        m_reloadListener = std::move (listener);
    }

    /** Called on the audio thread for every block whose last event produced a
        request (or failed to). Set it before audio starts; it must not block. For
        the tools; the app sets none. */
    void SetRequestListener (std::function<void (const RequestOutcome&)> listener) { m_requestListener = std::move (listener); }

    /** Posting on (the default) or off: off, requests are built and logged as usual
        but not sent, and the log says "Dry run: not posted". Any thread. */
    void SetPostingEnabled (bool enabled) noexcept { m_postingEnabled.store (enabled, std::memory_order_relaxed); }

    /** True in a plug-in host (VST3, LV2, ...), false in the window app and the
        tools. Set at construction from the host's wrapper type. Any thread. */
    bool IsPlugIn() const noexcept { return m_isPlugIn; }

    /** In a plug-in host: the requests a newer one replaced before they were sent. */
    std::uint64_t GetReplacedCount() const noexcept { return m_replaced.load (std::memory_order_relaxed); }

    /** Reads the configuration from this DC.csv from now on (a plug-in instance's
        own, kept in the host's project through the plug-in state) and reloads.
        Message thread. */
    void ChooseDeviceConfigFile (std::string path);

    //==============================================================================
    // For the editor and the tools. Message thread unless said.

    /** The configuration in force: the last that loaded completely (see LoadAll). */
    const Configuration& GetConfiguration() const noexcept { return m_configuration; }

    /** The request engine: the installed tables, the state and the service URL. */
    RequestEngine& GetRequestEngine() noexcept { return m_requestEngine; }

    bool GetShowMidiEvents() const noexcept { return m_showMidiEvents; }
    void SetShowMidiEvents (bool show) noexcept { m_showMidiEvents = show; }

    MidiEventList& GetMidiEventList() noexcept { return m_midiEventList; }

    /** True when the last configuration load, at start-up or by LoadAll, succeeded. */
    bool IsConfigurationLoaded() const noexcept { return m_configurationLoaded; }

    /** The text of the last configuration problem shown to the user, if any. */
    const std::string& GetLastConfigurationError() const noexcept { return m_lastConfigurationError; }

    /** When the configuration in force was loaded (0 when nothing is loaded yet). Message thread. */
    juce::Time GetLastLoadTime() const noexcept { return m_lastLoadTime; }

    /** The file the log writes to; empty before the log is open. */
    juce::File GetLogFile() const { return m_log.GetFile(); }

    /** False when the log file could not be created or opened, or a write to it
        failed (the summary says so). */
    bool IsLogWritable() const { return m_log.IsWritable(); }

    /** What is wrong with the log, as the summary and the tools say it: "Log: cannot
        write <path>", with "(<n> writes failed)" when writes to it failed (a full
        disk); empty while it is written. Any thread. */
    std::string GetLogProblem() const;

private:
    /** Opens a new date-stamped log file and writes the start-up lines. */
    void InitialiseLog();

    /** Keeps a configuration that loaded and applies its log settings. */
    void InstallConfiguration (Configuration configuration);

    /** DC.csv, the map file, the command file and the request files the configuration names. */
    static std::vector<std::string> ConfigurationPaths (const Configuration& configuration);

    /** Reloads when a watched file has changed and then stayed the same for one
        poll, logging "Configuration changed on disk: <file>" first; the editor
        shows the new summary and table. */
    void ReloadIfChangedOnDisk();

    /** processBlock's work for a block with MIDI, under m_blockMutex: the request
        of its last event and the queue for the display, stamped with startMs. */
    void ProcessBlockLocked (const juce::MidiBuffer& midiMessages, std::int64_t startMs);

    /** Turns the block's last event into at most one request; the events stay as
        they are. Audio thread; linear in the block's events. */
    void ProcessMidiMessages (const juce::MidiBuffer& midiMessages);

    /** The request step for the last event of a block: expands the message and, when
        it yields a request, logs it and posts the body. Audio thread. Raises the
        engine's errors (ProcessMidiMessages catches and logs them). */
    void HandleMidiMessage (const juce::MidiMessage& message);

    /** POSTs the body to the service URL with the poster's handle and reports the
        outcome. Audio thread; bounded by the poster's time-outs. */
    void curl_easy_operation (const std::string& innerRequest, const std::string& body);

    /** Hands the outcome to the tools' listener and keeps it for the block's last
        event (in a plug-in host: for the timer, which gives it to its event). */
    void Report (RequestOutcome outcome);

    /** The request step for a block's last event: the block's lines, then the
        request and its post. The posting thread in a plug-in host, else the audio
        thread. Never throws. */
    void RequestStep (const juce::MidiMessage& last, int numEvents);

    /** processBlock in a plug-in host. Audio thread; no lock held for work, no
        allocation, no file. */
    void ProcessBlockInPlugIn (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept;

    /** The posting thread's loop: takes each letter of the mailbox, says which
        were replaced, and runs the request step. */
    void RunPostingThread();

    /** One letter: the replaced ones before it reported, then its request step and
        outcome. Posting thread. */
    void PostLetter (const RequestMailbox::Letter& letter);

    /** Gives the events on display the outcomes the posting thread reported.
        Message thread (the timer). */
    void ApplyLateOutcomes();

    ProcessorLog m_log;                                                           // first: every other part logs to it
    BlockLog m_blockLog { m_log };                                                // audio thread only: the lines of the block being processed
    HttpPoster m_poster { m_blockLog };                                           // audio thread posts; its flag is atomic
    RequestTarget m_postTarget;                                                   // audio thread: where the block's request goes (reused)
    ConfigurationReporter& m_reporter;                                            // the host's; outlives the processor
    ConfigurationLoader m_loader;                                                 // message thread only
    RequestEngine m_requestEngine;                                                // its own mutex; see RequestEngine
    MidiEventList m_midiEventList;                                                // message thread only
    MidiMessageFifo m_midiFifo;                                                   // audio thread writes, timer reads
    RequestOutcome m_blockOutcome;                                                // audio thread only: the block's last event, then queued
    Configuration m_configuration;                                                // message thread only
    std::string m_userDocumentsDirectory;                                         // written once in the constructor
    bool m_showMidiEvents = false;                                                // message thread only
    bool m_configurationLoaded = false;                                           // message thread only
    juce::Time m_lastLoadTime;                                                    // message thread only: the last successful load, or 0
    bool m_lastLoadFailed = false;                                                // message thread only: a load failed after the last good one
    juce::Time m_lastFailureTime;                                                 // message thread only
    ConfigurationWatcher m_watcher;                                               // message thread only
    int m_timerTicks = 0;                                                         // message thread only
    std::string m_lastConfigurationError;                                         // message thread only
    std::function<void (const std::vector<std::string>&, bool)> m_reloadListener; // message thread only

    // One block at a time: the audio thread's and "Send again"'s, which owns a
    // thread of its own. The audio thread waits at most one post's bound.
    std::mutex m_blockMutex;
    juce::ThreadPool m_sendAgain { 1 };
    std::atomic<double> m_sampleRate { 48000.0 }; // prepareToPlay writes, blocks read

    // In a plug-in host: the mailbox, the posting thread and what it reports.
    const bool m_isPlugIn;
    RequestMailbox m_mailbox;
    juce::WaitableEvent m_letterWaiting;
    std::atomic<bool> m_stopPosting { false };
    std::thread m_postingThread;
    std::uint64_t m_lastTakenId = 0;    // posting thread
    std::uint64_t m_currentEventId = 0; // posting thread: the event whose request runs
    bool m_reported = false;            // posting thread: the running request step reported
    std::atomic<std::uint64_t> m_replaced { 0 };
    std::mutex m_lateMutex;                                  // posting thread adds, the timer takes
    std::vector<RequestOutcome> m_lateOutcomes;              // under m_lateMutex
    std::vector<std::pair<RequestOutcome, int>> m_unmatched; // message thread: outcomes whose event is not listed yet, and ticks waited
    std::mutex m_choiceMutex;                                // the instance's own DC.csv, for the plug-in state
    std::string m_ownDeviceConfigFile;                       // under m_choiceMutex; empty: the default
    std::string m_pendingDeviceConfigFile;                   // under m_choiceMutex: set by the host off the message thread

    // For the tools: set before audio starts, read by the audio thread.
    std::function<void (const RequestOutcome&)> m_requestListener;
    std::atomic<bool> m_postingEnabled { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilletAudioProcessor)
};
} // namespace quillet
