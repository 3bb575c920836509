#pragma once

#include "config/Csv.h"
#include "engine/RequestEngine.h"
#include "processor/MidiEventList.h"
#include "processor/MidiMessageFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef void CURL;
typedef void CURLSH;

namespace quillet
{
/** The version number logged at start-up and shown in the summary. */
inline constexpr int kProjectVersion = 10030;

/** The one object that holds the running system: the MIDI on its way from the
    audio thread to the display, the loaded configuration, the request engine, the
    log and the flags shared by the editor and the timer.

    Threads: the message thread constructs and destroys it and runs the timer, the
    editor and configuration reloads; the audio device thread runs processBlock.
    Crossing threads: m_midiFifo (lock-free, one writer, one reader),
    m_postInProgress (atomic), the log (juce::FileLogger's own lock), and the
    request engine's mutex, which guards the engine's tables, the state flags, VarA
    and m_serviceUrl. */
class QuilletAudioProcessor : public juce::AudioProcessor,
                              public juce::Timer
{
public:
    /** Opens the log, loads the configuration and starts the 500 ms timer. Message
        thread. Errors that the configuration loaders do not catch leave the
        constructor (see CreateProcessorOrShowError). */
    QuilletAudioProcessor();

    /** As above, reading the device configuration from the given path instead of
        <documents>/Marrowick/Quillet/DC.csv (the tools' --config). */
    explicit QuilletAudioProcessor (std::string deviceConfigFilePath);

    ~QuilletAudioProcessor() override;

    /** <documents>/Marrowick/Quillet/DC.csv with the platform's separator. */
    static std::string GetDefaultDeviceConfigFilePath();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Queues every event for the display, silences the audio, posts the request of
        the block's last event and hands the events back to the host. Audio thread.
        Never throws. A block without MIDI neither allocates nor locks; queuing a
        short message allocates nothing. A block with MIDI logs, may wait for the
        engine's mutex (held only briefly by the message thread) and performs at
        most one bounded HTTP transfer. */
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

    /** Drains the FIFO into the event list unless a post is running. Message thread. */
    void timerCallback() override;

    //==============================================================================
    /** Opens a new date-stamped log file and writes the start-up lines. */
    void InitialiseLog();

    /** Appends one line: the milliseconds since the log was opened, a space and the
        message. Any thread; serialised by the logger. Allocates and writes a file. */
    void Log (std::string message);

    /** As above; the text is taken up to its first NUL character. */
    void Log (const juce::String& message);

    /** A literal goes to the std::string overload. */
    void Log (const char* message) { Log (std::string (message)); }

    /** Loads DC.csv, the command file and the MIDI map, and installs them into the
        request engine only when all three have loaded. Message thread. Returns
        false after reporting a problem the loaders detect; errors of the CSV reader
        in the device configuration or command file leave it as they came. */
    bool LoadAll();

    /** Shows the "Configuration Error" box with the text and the fixed instruction,
        and logs the text. Message thread; returns at once. */
    void ShowConfigurationError (std::string text);

    /** Reads DC.csv, resolves the two file paths and checks that the files exist. */
    bool LoadDeviceConfig();

    /** Reads the MIDI map file; false (and nothing changed) when it is not a valid table. */
    bool LoadMidiMap();

    /** Reads the command file and its Boundary text; raises the reader's errors. */
    void LoadCommands();

    /** The configuration summary the editor paints: version, DC.csv, the command
        and map files with their row counts, the service URL (password masked).
        Message thread. */
    juce::String GetStatusText() const;

    /** Sets the 99 state flags and VarA to 0. */
    void ClearState();

    /** Turns the block's last event into at most one request and collects every
        event into processed. Audio thread. */
    void ProcessMidiMessages (const juce::MidiBuffer& midiMessages, juce::MidiBuffer& processed);

    /** The request step for the last event of a block: expands the message and, when
        it yields a request, logs it and posts the body. Audio thread. Raises the
        engine's errors (ProcessMidiMessages catches and logs them). */
    void HandleMidiMessage (CURL* curl, const juce::MidiMessage& message);

    /** POSTs the body to the service URL with the block's handle (null: logs "NO CURL
        HANDLE!!!" and returns) and logs the outcome. Audio thread. Blocks for at
        most kConnectTimeoutMs to connect and kTotalTimeoutMs in all. */
    void curl_easy_operation (CURL* curl, std::string body);

    /** What became of the request of a block's last event; see SetRequestListener. */
    struct RequestOutcome
    {
        enum class Result
        {
            posted,          ///< the transfer completed; httpStatus holds the reply's status
            failed,          ///< the transfer failed; error holds libcurl's text
            dryRun,          ///< built but not sent (posting switched off)
            noHandle,        ///< libcurl gave no handle
            expansionFailed  ///< the engine raised; error holds its text
        };

        Result result = Result::posted;
        std::string innerRequest;
        std::string body;
        long httpStatus = 0;
        std::string error;
    };

    /** Called on the audio thread for every block whose last event produced a
        request (or failed to). Set it before audio starts; it must not block. For
        the tools; the app sets none. */
    void SetRequestListener (std::function<void (const RequestOutcome&)> listener) { m_requestListener = std::move (listener); }

    /** Posting on (the default) or off: off, requests are built and logged as usual
        but not sent, and the log says "Dry run: not posted". Any thread. */
    void SetPostingEnabled (bool enabled) noexcept { m_postingEnabled.store (enabled, std::memory_order_relaxed); }

    /** Bounds on one post, chosen for a device on the local network: a live show
        never waits longer than this for a device that does not answer. */
    static constexpr long kConnectTimeoutMs = 1000;
    static constexpr long kTotalTimeoutMs = 2000;
    static constexpr long kMaxRedirects = 5;

    //==============================================================================
    // Read access for the editor, the tools and the tests. Message thread unless said.
    const std::string& GetUserDocumentsDirectory() const noexcept { return m_userDocumentsDirectory; }
    const std::string& GetDeviceConfigFilePath() const noexcept { return m_deviceConfigFilePath; }
    const std::string& GetDeviceConfigFolder() const noexcept { return m_deviceConfigFolder; }
    const std::string& GetMapFilePath() const noexcept { return m_mapFilePath; }
    const std::string& GetCommandFilePath() const noexcept { return m_commandFilePath; }
    const CsvRows& GetDeviceConfig() const noexcept { return m_deviceConfig; }
    const CsvTable& GetMidiMap() const noexcept { return m_midiMap; }
    const CsvTable& GetCommands() const noexcept { return m_commands; }
    const std::string& GetBoundary() const noexcept { return m_boundary; }
    std::int32_t GetMidiMapCount() const noexcept { return m_midiMapCount; }
    std::int32_t GetCommandCount() const noexcept { return m_commandCount; }

    /** A copy of the service URL; any thread (takes the engine's mutex). */
    std::string GetServiceUrl() const;

    /** A copy of the state flags; any thread (takes the engine's mutex). */
    StateFlags GetStateFlags() const;

    /** VarA; any thread (takes the engine's mutex). */
    std::int32_t GetVarA() const;

    /** True while an HTTP transfer runs; any thread. */
    bool IsPostInProgress() const noexcept { return m_postInProgress.load (std::memory_order_relaxed); }

    bool GetShowMidiEvents() const noexcept { return m_showMidiEvents; }
    void SetShowMidiEvents (bool show) noexcept { m_showMidiEvents = show; }

    MidiEventList& GetMidiEventList() noexcept { return m_midiEventList; }
    RequestEngine& GetRequestEngine() noexcept { return m_requestEngine; }

    /** True when the last configuration load, at start-up or by LoadAll, succeeded. */
    bool IsConfigurationLoaded() const noexcept { return m_configurationLoaded; }

    /** The text of the last configuration problem shown to the user, if any. */
    const std::string& GetLastConfigurationError() const noexcept { return m_lastConfigurationError; }

    /** The file the log writes to; empty before the log is open. */
    juce::File GetLogFile() const;

private:
    /** Keeps libcurl's global state alive for as long as the processor. */
    struct CurlGlobal
    {
        CurlGlobal();
        ~CurlGlobal();
    };

    /** libcurl's connection and DNS caches, shared by the easy handle of each block
        so that consecutive posts reuse one connection. libcurl does not allow two
        threads to use shared connections at the same time, so it is used by the one
        thread that posts, the audio thread, and by nothing else. */
    struct CurlShare
    {
        CurlShare();
        ~CurlShare();
        void* handle = nullptr;
    };

    CurlGlobal m_curlGlobal;
    CurlShare m_curlShare;

    MidiEventList m_midiEventList;              // message thread only
    RequestEngine m_requestEngine;              // its own mutex; see RequestEngine
    bool m_showMidiEvents = false;              // message thread only
    std::int64_t m_logStartMs = 0;              // written once before any other thread logs
    MidiMessageFifo m_midiFifo;                 // audio thread writes, timer reads
    std::string m_boundary;
    std::unique_ptr<juce::FileLogger> m_logger; // serialises its own writes
    std::string m_deviceConfigFilePath;
    std::string m_deviceConfigFolder;
    std::string m_userDocumentsDirectory;
    CsvRows m_deviceConfig;
    CsvTable m_midiMap;
    CsvTable m_commands;
    StateFlags m_stateFlags {};                 // under the engine's mutex once running
    std::int32_t m_varA = 0;                    // under the engine's mutex once running
    std::string m_serviceUrl;                   // written on the message thread under the engine's mutex
    std::string m_mapFilePath;
    std::string m_commandFilePath;
    std::int32_t m_midiMapCount = 0;
    std::int32_t m_commandCount = 0;
    std::atomic<bool> m_postInProgress { false }; // audio thread writes, timer reads

    // For the tools: set before audio starts, read by the audio thread.
    std::function<void (const RequestOutcome&)> m_requestListener;
    std::atomic<bool> m_postingEnabled { true };
    bool m_configurationLoaded = false;   // message thread only
    std::string m_lastConfigurationError; // message thread only
    std::string m_lastInnerRequest;       // audio thread only: for the listener's report

    void Report (RequestOutcome outcome);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilletAudioProcessor)
};
} // namespace quillet
