#include "processor/QuilletAudioProcessor.h"

#include "config/ConfigFiles.h"
#include "config/ServiceUrl.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"
#include "ui/QuilletAudioProcessorEditor.h"

namespace quillet
{
namespace
{
// The window app's one device manager, for every processor it makes. Message thread.
std::function<juce::StringArray()>& MidiInputsProvider()
{
    static std::function<juce::StringArray()> provider;
    return provider;
}

// A block's last event and how many it has, in one pass: linear in the events,
// no allocation. The count is 0 for an empty block.
struct LastEvent
{
    juce::MidiMessageMetadata event;
    int numEvents = 0;
};

LastEvent FindLastEvent (const juce::MidiBuffer& midiMessages) noexcept
{
    LastEvent last;

    for (const auto metadata : midiMessages)
    {
        last.event = metadata;
        ++last.numEvents;
    }

    return last;
}
} // namespace

void QuilletAudioProcessor::SetMidiInputsProvider (std::function<juce::StringArray()> provider)
{
    MidiInputsProvider() = std::move (provider);
}

QuilletAudioProcessor::QuilletAudioProcessor (ConfigurationReporter& reporter)
    : QuilletAudioProcessor (platform::GetDefaultDeviceConfigFilePath(), reporter)
{
}

QuilletAudioProcessor::QuilletAudioProcessor (std::string deviceConfigFilePath, ConfigurationReporter& reporter)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      m_reporter (reporter),
      m_loader (m_log, [this] (std::string text) { ShowConfigurationError (std::move (text)); }),
      m_isPlugIn (wrapperType != wrapperType_Standalone && wrapperType != wrapperType_Undefined)
{
    m_userDocumentsDirectory = platform::GetUserDocumentsFolder();
    m_configuration.deviceConfigFilePath = std::move (deviceConfigFilePath);

    InitialiseLog();
    m_showMidiEvents = true;

    // A failed load has been logged and shown already; the processor runs on with
    // whatever was read. A plug-in never lets a reader's error reach its host.
    m_configurationLoaded = m_isPlugIn ? ReloadConfiguration() : LoadAll();

    // Old log files go at start-up, beyond the number DC.csv allows; not in a
    // plug-in host, where other instances' logs are open beside this one.
    if (! m_isPlugIn)
        m_log.DeleteOldFiles (m_configuration.logKeepFiles);

    ClearState();

    if (m_isPlugIn)
        m_postingThread = std::thread ([this] { RunPostingThread(); });

    startTimer (500);
}

QuilletAudioProcessor::~QuilletAudioProcessor()
{
    stopTimer();

    // The running post ends within its bound.
    m_stopPosting = true;
    m_letterWaiting.signal();

    if (m_postingThread.joinable())
        m_postingThread.join();

    // A "Send again" still running finishes first (a post ends within its bound).
    m_sendAgain.removeAllJobs (false, 10000);
}

//==============================================================================
const juce::String QuilletAudioProcessor::getName() const { return "Quillet"; }
void QuilletAudioProcessor::prepareToPlay (double sampleRate, int)
{
    m_sampleRate.store (sampleRate, std::memory_order_relaxed);
}
void QuilletAudioProcessor::releaseResources() {}

bool QuilletAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

double QuilletAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuilletAudioProcessor::acceptsMidi() const { return true; }
bool QuilletAudioProcessor::producesMidi() const { return false; }
bool QuilletAudioProcessor::isMidiEffect() const { return false; }
bool QuilletAudioProcessor::hasEditor() const { return true; }
int QuilletAudioProcessor::getNumPrograms() { return 1; }
int QuilletAudioProcessor::getCurrentProgram() { return 0; }
void QuilletAudioProcessor::setCurrentProgram (int) {}
const juce::String QuilletAudioProcessor::getProgramName (int) { return {}; }
void QuilletAudioProcessor::changeProgramName (int, const juce::String&) {}
// The state holds only an instance's own DC.csv, when it has one: the window
// app's state stays empty, as before.
void QuilletAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::lock_guard<std::mutex> lock (m_choiceMutex);

    if (m_ownDeviceConfigFile.empty())
        return;

    juce::XmlElement state ("QuilletState");
    state.setAttribute ("deviceConfigFile", FromUtf8 (m_ownDeviceConfigFile));
    copyXmlToBinary (state, destData);
}

void QuilletAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr || ! state->hasTagName ("QuilletState"))
        return;

    const auto path = state->getStringAttribute ("deviceConfigFile").toStdString();

    if (path.empty())
        return;

    // Hosts call this on any thread; the configuration is the message thread's.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        ChooseDeviceConfigFile (path);
        return;
    }

    const std::lock_guard<std::mutex> lock (m_choiceMutex);
    m_pendingDeviceConfigFile = path;
}

void QuilletAudioProcessor::ChooseDeviceConfigFile (std::string path)
{
    {
        const std::lock_guard<std::mutex> lock (m_choiceMutex);
        m_ownDeviceConfigFile = path;
        m_pendingDeviceConfigFile.clear();
    }

    if (path == m_configuration.deviceConfigFilePath && m_configurationLoaded)
        return;

    Log ("Device config file chosen: " + path);
    m_configuration.deviceConfigFilePath = std::move (path);
    ReloadConfiguration();

    if (auto* editor = dynamic_cast<QuilletAudioProcessorEditor*> (getActiveEditor()))
        editor->ConfigurationChanged();
}

juce::AudioProcessorEditor* QuilletAudioProcessor::createEditor()
{
    return new QuilletAudioProcessorEditor (*this);
}

//==============================================================================
void QuilletAudioProcessor::InitialiseLog()
{
    m_log.Open();

    Log ("Project Version: " + QuilletVersionText());
    Log ("userApplicationDataDirectory: " + platform::GetUserApplicationDataFolder());
    Log ("userDocumentsDirectory: " + m_userDocumentsDirectory);
    Log ("deviceConfigFilePath: " + m_configuration.deviceConfigFilePath);
    Log ("commandFilePath: " + m_configuration.commandFilePath);
    Log ("Log Initialised... ");
}

void QuilletAudioProcessor::Log (std::string message)
{
    m_log.Write (message);
}

void QuilletAudioProcessor::Log (const juce::String& message)
{
    m_log.Write (message.toStdString());
}

//==============================================================================
bool QuilletAudioProcessor::LoadAll()
{
    m_configurationLoaded = false;
    Log ("Load All... ");

    // The files as they are before they are read: an edit made while they are
    // read is still noticed afterwards.
    const auto before = ConfigurationWatcher::Take (ConfigurationPaths (m_configuration));

    // The loader reads into a copy. Only a load that succeeds replaces what is in
    // force and what the window shows; the files the attempt named are watched
    // either way, so that saving a fixed file loads it.
    auto next = m_configuration;
    ConfigurationLoader::Result result;

    const auto failed = [&] {
        m_lastLoadFailed = true;
        m_lastFailureTime = juce::Time::getCurrentTime();
        m_watcher.Watch (ConfigurationPaths (next), before);
        next = {};
        platform::ReleaseFreeMemory();
    };

    try
    {
        result = m_loader.Load (next);
    }
    catch (...)
    {
        failed();
        throw;
    }

    switch (result)
    {
        case ConfigurationLoader::Result::deviceConfigFailed:
        case ConfigurationLoader::Result::commandsFailed:
            failed();
            Log ("LoadAll return false... ");
            return false;

        case ConfigurationLoader::Result::midiMapInvalid:
            failed();
            ShowConfigurationError ("Invalid MIDI Map file.  Please check and try again.", m_loader.MapProblem());
            return false;

        case ConfigurationLoader::Result::loaded:
            break;
    }

    // The map goes to the engine as it is (it can be large); the configuration
    // keeps its count. Copies of the rest are made here; the engine only swaps
    // them in under its mutex.
    auto midiMap = std::move (next.midiMap);
    next.midiMap = {};
    InstallConfiguration (std::move (next));
    m_watcher.Watch (ConfigurationPaths (m_configuration), before);
    m_requestEngine.Install (std::move (midiMap), m_configuration.commands, m_configuration.boundary,
                             m_configuration.serviceUrl, m_configuration.tls, m_configuration.headers);

    // What reading took (the file's text, the old tables) goes back to the system.
    platform::ReleaseFreeMemory();

    Log ("LoadAll return true... ");
    m_configurationLoaded = true;
    m_lastLoadFailed = false;
    m_lastLoadTime = juce::Time::getCurrentTime();
    return true;
}

bool QuilletAudioProcessor::ReloadConfiguration()
{
    // A file the reader rejects is the user's to fix, never a reason to stop.
    try
    {
        return LoadAll();
    }
    catch (const std::exception& e)
    {
        ShowConfigurationError (e.what());
    }
    catch (...)
    {
        ShowConfigurationError ("The configuration could not be read.");
    }

    return false;
}

std::vector<std::string> QuilletAudioProcessor::ConfigurationPaths (const Configuration& configuration)
{
    auto paths = std::vector<std::string> { configuration.deviceConfigFilePath, configuration.mapFilePath, configuration.commandFilePath };
    paths.insert (paths.end(), configuration.requestFilePaths.begin(), configuration.requestFilePaths.end());
    return paths;
}

void QuilletAudioProcessor::ReloadIfChangedOnDisk()
{
    const auto changed = m_watcher.Poll();

    if (changed.empty())
        return;

    for (const auto& path : changed)
        Log ("Configuration changed on disk: " + path);

    const auto loaded = ReloadConfiguration();

    if (auto* editor = dynamic_cast<QuilletAudioProcessorEditor*> (getActiveEditor()))
        editor->ConfigurationChanged();

    if (m_reloadListener)
        m_reloadListener (changed, loaded);
}

void QuilletAudioProcessor::InstallConfiguration (Configuration configuration)
{
    m_configuration = std::move (configuration);

    m_log.SetMaxFileBytes ((std::uint64_t) m_configuration.logMaxMegabytes * 1024 * 1024);
    m_log.SetKeepFiles (m_configuration.logKeepFiles);
}

void QuilletAudioProcessor::ShowConfigurationError (std::string text, std::string detail)
{
    // The reason in one line for the tools and the summary: the detail says where.
    m_lastConfigurationError = detail.empty() ? text : text + " " + detail;

    ConfigurationFault problem;
    problem.text = text;
    problem.detail = detail;

    problem.deviceConfigMissing = text.rfind ("Device config file does not exist at: ", 0) == 0;
    problem.deviceConfigFolder = FolderPart (m_configuration.deviceConfigFilePath);

    if (m_lastLoadTime.toMilliseconds() != 0)
        problem.loadedAt = m_lastLoadTime.formatted ("%H:%M:%S").toStdString();

    m_reporter.ReportConfigurationError (problem);
    Log (std::move (text));

    if (! detail.empty())
        Log (std::move (detail));
}

void QuilletAudioProcessor::ClearState()
{
    m_requestEngine.ClearState();
}

juce::String QuilletAudioProcessor::GetStatusText() const
{
    // A path is shown without the first occurrence of DC.csv's folder.
    const auto withoutFolder = [prefix = m_configuration.deviceConfigFolder + platform::kFolderSeparator] (std::string path) {
        const auto position = path.find (prefix);

        if (position != std::string::npos)
            path.erase (position, prefix.size());

        return path;
    };

    const auto& c = m_configuration;
    std::string text;
    text += "Version: " + QuilletVersionText() + "\n";
    text += "Config: " + c.deviceConfigFilePath + "\n";
    text += "Commands: " + withoutFolder (c.commandFilePath) + " (" + std::to_string (c.commandCount) + ")\n";
    text += "Map: " + withoutFolder (c.mapFilePath) + " (" + std::to_string (c.midiMapCount) + ")\n";
    // The TLS settings and the headers on the URL's line: the summary has room for six lines.
    std::string tls;

    if (! c.tls.caFile.empty())
        tls = "CA file: " + withoutFolder (c.tls.caFile);

    if (! c.tls.verifyHost)
        tls += (tls.empty() ? "" : "; ") + std::string ("TLS host check: off");

    // Header values are secrets: only their names are shown.
    for (const auto& header : c.headers)
        tls += (tls.empty() ? "" : "; ") + MaskedHeader (header.name) + (header.origin.empty() ? "" : " for " + header.origin);

    text += "Service URL: " + MaskUrlPassword (c.serviceUrl) + (tls.empty() ? "" : " (" + tls + ")") + "\n";
    text += "Loaded: "
            + (m_lastLoadTime.toMilliseconds() != 0 ? m_lastLoadTime.formatted ("%Y-%m-%d %H:%M:%S").toStdString() : std::string ("never"))
            + "\n";

    if (const auto& midiInputs = MidiInputsProvider())
    {
        const auto inputs = midiInputs();
        text += "MIDI inputs: "
                + (inputs.isEmpty() ? std::string ("none enabled \xe2\x80\x94 Options \xe2\x86\x92 Audio/MIDI Settings...")
                                    : inputs.joinIntoString (", ").toStdString())
                + "\n";
    }

    // What is shown above is what is in force; a load that failed since is said here.
    if (m_lastLoadFailed)
        text += "Last load failed at " + m_lastFailureTime.formatted ("%H:%M:%S").toStdString() + ": " + m_lastConfigurationError
                + (m_lastLoadTime.toMilliseconds() != 0
                       ? " \xe2\x80\x94 running the configuration loaded at " + m_lastLoadTime.formatted ("%H:%M:%S").toStdString()
                       : std::string (" \xe2\x80\x94 nothing is loaded"))
                + "\n";

    if (const auto problem = GetLogProblem(); ! problem.empty())
        text += problem + "\n";

    if (const auto notQueued = m_midiEventList.notQueuedCount; notQueued > 0)
        text += "Not shown: " + std::to_string (notQueued) + " MIDI messages that came faster than the window takes them\n";

    return FromUtf8 (text);
}

std::string QuilletAudioProcessor::GetLogProblem() const
{
    if (m_log.IsWritable())
        return {};

    const auto failed = m_log.FailedWrites();
    return "Log: cannot write " + m_log.GetFile().getFullPathName().toStdString()
           + (failed == 0 ? std::string() : " (" + std::to_string (failed) + (failed == 1 ? " write" : " writes") + " failed)");
}

//==============================================================================
void QuilletAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    if (m_isPlugIn)
    {
        ProcessBlockInPlugIn (buffer, midiMessages);
        return;
    }

    buffer.clear();

    if (midiMessages.isEmpty())
        return;

    // One block at a time: a "Send again" runs a block of its own (see SendAgain).
    const std::lock_guard<std::mutex> block (m_blockMutex);
    ProcessBlockLocked (midiMessages, juce::Time::currentTimeMillis());
}

void QuilletAudioProcessor::ProcessBlockLocked (const juce::MidiBuffer& midiMessages, std::int64_t startMs)
{
    // What becomes of the block's last event; the texts of the previous block's
    // outcome went into the queue, so clearing allocates nothing.
    m_blockOutcome.kind = RequestOutcome::Kind::none;
    m_blockOutcome.httpStatus = 0;
    m_blockOutcome.error.clear();
    m_blockOutcome.innerRequest.clear();
    m_blockOutcome.target.clear();

    try
    {
        ProcessMidiMessages (midiMessages);
    }
    catch (...)
    {
        // Nothing may leave the audio callback.
    }

    // Queued once the request step is done, so each event travels with its outcome.
    // The host keeps the block's events as they came: they are the ones it is
    // handed back, and rebuilding them event by event cost time quadratic in
    // their number (juce::MidiBuffer::addEvent searches from the start).
    m_midiFifo.push (midiMessages, m_blockOutcome, startMs, m_sampleRate.load (std::memory_order_relaxed));
}

void QuilletAudioProcessor::ProcessBlockInPlugIn (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept
{
    // The track's audio passes as it came; outputs without an input are silent.
    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const auto last = FindLastEvent (midiMessages);

    if (last.numEvents == 0)
        return;

    // The last event waits in the mailbox for the posting thread (replacing one
    // that has not been taken yet); its row says "waiting" until its outcome comes.
    const auto eventId = m_mailbox.Put (last.event.data, last.event.numBytes, last.numEvents);
    m_blockOutcome.kind = eventId != 0 ? RequestOutcome::Kind::waiting : RequestOutcome::Kind::none;
    m_blockOutcome.httpStatus = 0;
    m_blockOutcome.eventId = eventId;
    m_midiFifo.push (midiMessages, m_blockOutcome, juce::Time::currentTimeMillis(), m_sampleRate.load (std::memory_order_relaxed));

    if (eventId != 0)
        m_letterWaiting.signal();
}

void QuilletAudioProcessor::RunPostingThread()
{
    RequestMailbox::Letter letter;

    while (! m_stopPosting)
    {
        m_letterWaiting.wait (200);

        if (m_stopPosting || ! m_mailbox.Take (letter))
            continue;

        try
        {
            PostLetter (letter);
        }
        catch (...)
        {
            // Out of memory while reporting: the next letter tries again.
        }
    }
}

void QuilletAudioProcessor::PostLetter (const RequestMailbox::Letter& letter)
{
    // The letters between the last one taken and this one were replaced.
    if (letter.eventId > m_lastTakenId + 1)
    {
        const auto replaced = letter.eventId - m_lastTakenId - 1;
        const auto total = m_replaced.fetch_add (replaced, std::memory_order_relaxed) + replaced;
        Log ("Requests replaced before they were sent: " + std::to_string (replaced) + " (" + std::to_string (total) + " so far)");

        const std::lock_guard<std::mutex> lock (m_lateMutex);

        for (auto id = m_lastTakenId + 1; id < letter.eventId; ++id)
        {
            RequestOutcome outcome;
            outcome.kind = RequestOutcome::Kind::replaced;
            outcome.eventId = id;
            m_lateOutcomes.push_back (std::move (outcome));
        }
    }

    m_lastTakenId = letter.eventId;
    m_currentEventId = letter.eventId;
    m_reported = false;
    RequestStep (juce::MidiMessage (letter.bytes, letter.size), letter.blockEvents);

    // No request (no map row, an internal command): the row shows nothing.
    if (! m_reported)
    {
        RequestOutcome outcome;
        outcome.eventId = letter.eventId;
        const std::lock_guard<std::mutex> lock (m_lateMutex);
        m_lateOutcomes.push_back (std::move (outcome));
    }
}

void QuilletAudioProcessor::ApplyLateOutcomes()
{
    {
        const std::lock_guard<std::mutex> lock (m_lateMutex);

        for (auto& outcome : m_lateOutcomes)
            m_unmatched.push_back ({ std::move (outcome), 0 });

        m_lateOutcomes.clear();
    }

    if (m_unmatched.empty())
        return;

    // An outcome may come before its event has reached the list: it waits up to
    // four ticks for it. One pass over the list, one over the outcomes.
    const auto rows = m_showMidiEvents ? m_midiEventList.RowsByEventId() : std::unordered_map<std::uint64_t, std::size_t>();
    bool changed = false;
    std::vector<std::pair<RequestOutcome, int>> waiting;

    for (auto& [outcome, ticks] : m_unmatched)
    {
        if (const auto row = rows.find (outcome.eventId); row != rows.end())
        {
            auto& shown = m_midiEventList.outcomes[row->second];
            const auto arrivalMs = shown.arrivalMs;
            shown = std::move (outcome);
            shown.arrivalMs = arrivalMs;
            changed = true;
        }
        else if (++ticks < 4)
        {
            waiting.push_back ({ std::move (outcome), ticks });
        }
    }

    m_unmatched = std::move (waiting);

    if (changed && m_midiEventList.onChanged)
        m_midiEventList.onChanged();
}

void QuilletAudioProcessor::SendAgain (const juce::MidiMessage& message)
{
    if (m_isPlugIn)
    {
        // Its row comes at once, waiting like one from the host.
        const auto eventId = m_mailbox.Put (message.getRawData(), message.getRawDataSize(), 1);
        RequestOutcome outcome;
        outcome.kind = eventId != 0 ? RequestOutcome::Kind::waiting : RequestOutcome::Kind::none;
        outcome.eventId = eventId;
        outcome.arrivalMs = juce::Time::currentTimeMillis();

        if (m_showMidiEvents)
        {
            m_midiEventList.Append ({ message }, { outcome });

            if (m_midiEventList.onChanged)
                m_midiEventList.onChanged();
        }

        if (eventId != 0)
            m_letterWaiting.signal();

        return;
    }

    m_sendAgain.addJob ([this, message] {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        const std::lock_guard<std::mutex> block (m_blockMutex);
        ProcessBlockLocked (midi, juce::Time::currentTimeMillis());
    });
}

void QuilletAudioProcessor::ProcessMidiMessages (const juce::MidiBuffer& midiMessages)
{
    const auto last = FindLastEvent (midiMessages);

    if (last.numEvents == 0)
        return;

    RequestStep (last.event.getMessage(), last.numEvents);
}

void QuilletAudioProcessor::RequestStep (const juce::MidiMessage& last, int numEvents)
{
    // The block's lines are gathered and written at its end (and before a
    // transfer), also when something raises on the way.
    struct FlushAtEnd
    {
        BlockLog& log;
        ~FlushAtEnd() { log.Flush(); }
    } flushAtEnd { m_blockLog };

    m_blockLog.Add ("ProcessMidiMessages with numevents: ", numEvents);
    m_poster.BeginBlock();
    m_blockLog.Add ("WARNING ONLY DOING LAST IN BLOCK");

    try
    {
        HandleMidiMessage (last);
    }
    catch (const std::exception& e)
    {
        m_blockLog.Add ("Request failed: ", e.what());
        Report ({ RequestOutcome::Kind::expansionFailed, 0, e.what() });
    }
    catch (...)
    {
        m_blockLog.Add ("Request failed: unknown error");
        Report ({ RequestOutcome::Kind::expansionFailed, 0, "unknown error" });
    }
}

void QuilletAudioProcessor::HandleMidiMessage (const juce::MidiMessage& message)
{
    std::string action, innerRequest, body;

    // The target comes with the request, from the same configuration: a reload
    // may replace the URL and its settings meanwhile.
    if (! m_requestEngine.BuildRequest (message, action, innerRequest, body, m_postTarget))
        return;

    m_blockLog.Add ("Inner Request: ", innerRequest);
    m_blockLog.Add ("Posting: ", body);

    if (! m_postingEnabled.load (std::memory_order_relaxed))
    {
        m_blockLog.Add ("Dry run: not posted");
        Report ({ RequestOutcome::Kind::dryRun, 0, {}, innerRequest, {}, body });
        return;
    }

    curl_easy_operation (innerRequest, body);
}

void QuilletAudioProcessor::curl_easy_operation (const std::string& innerRequest, const std::string& body)
{
    Report (m_poster.Post (m_postTarget, innerRequest, body));
}

void QuilletAudioProcessor::Report (RequestOutcome outcome)
{
    // Where a request that is not the default went; nothing to make for the default.
    if (outcome.kind != RequestOutcome::Kind::expansionFailed && ! m_postTarget.IsDefault())
        outcome.target = DescribeTarget (m_postTarget);

    if (m_requestListener)
        m_requestListener (outcome);

    if (m_isPlugIn)
    {
        // The posting thread: the timer gives the outcome to its event.
        m_reported = true;
        outcome.eventId = m_currentEventId;
        outcome.body.clear();
        const std::lock_guard<std::mutex> lock (m_lateMutex);
        m_lateOutcomes.push_back (std::move (outcome));
        return;
    }

    m_blockOutcome.kind = outcome.kind;
    m_blockOutcome.httpStatus = outcome.httpStatus;
    m_blockOutcome.error = std::move (outcome.error);
    m_blockOutcome.innerRequest = std::move (outcome.innerRequest);
    m_blockOutcome.target = std::move (outcome.target);
}

//==============================================================================
void QuilletAudioProcessor::timerCallback()
{
    // A full log file goes on in a new one here, off the posting thread.
    m_log.RotateIfFull();

    // The timer ticks every 500 ms; the files are looked at once a second.
    if (++m_timerTicks % 2 == 0)
        ReloadIfChangedOnDisk();

    // The queue has one reader, this timer, and one writer, the audio thread: it is
    // drained whatever the poster does, so a failure shows within one tick also
    // while a slow device holds up the posts.
    if (m_isPlugIn)
    {
        // A DC.csv the host's state chose off the message thread.
        std::unique_lock<std::mutex> lock (m_choiceMutex);

        if (auto chosen = std::exchange (m_pendingDeviceConfigFile, {}); ! chosen.empty())
        {
            lock.unlock();
            ChooseDeviceConfigFile (std::move (chosen));
        }
    }

    std::vector<juce::MidiMessage> drained;
    std::vector<RequestOutcome> outcomes;
    m_midiFifo.pull (drained, outcomes);

    if (const auto dropped = m_midiFifo.TakeDropped(); dropped > 0)
    {
        Log ("timerCallback - # messages not queued: " + std::to_string (dropped) + " (the queue was full)");
        m_midiEventList.notQueuedCount += dropped;

        if (m_midiEventList.onChanged)
            m_midiEventList.onChanged();
    }

    if (! drained.empty())
    {
        Log ("timerCallback - # messages: " + std::to_string (drained.size()));

        if (m_showMidiEvents)
        {
            m_midiEventList.Append (drained, outcomes);

            if (m_midiEventList.onChanged)
                m_midiEventList.onChanged();
        }
    }

    // In a plug-in host the outcomes follow their events.
    if (m_isPlugIn)
        ApplyLateOutcomes();
}
} // namespace quillet
