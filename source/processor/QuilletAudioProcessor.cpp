#include "processor/QuilletAudioProcessor.h"

#include "platform/Platform.h"
#include "ui/QuilletAudioProcessorEditor.h"

#include <curl/curl.h>

#include <csignal>

namespace quillet
{
QuilletAudioProcessor::CurlGlobal::CurlGlobal()
{
    curl_global_init (CURL_GLOBAL_DEFAULT);

#ifndef _WIN32
    // Posts run with CURLOPT_NOSIGNAL, so libcurl does not shield the process from
    // SIGPIPE itself; a device that drops the connection must never end the show.
    std::signal (SIGPIPE, SIG_IGN);
#endif
}

QuilletAudioProcessor::CurlGlobal::~CurlGlobal()
{
    curl_global_cleanup();
}

QuilletAudioProcessor::CurlShare::CurlShare()
    : handle (curl_share_init())
{
    if (handle != nullptr)
    {
        curl_share_setopt (handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt (handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
}

QuilletAudioProcessor::CurlShare::~CurlShare()
{
    if (handle != nullptr)
        curl_share_cleanup (handle);
}

std::string QuilletAudioProcessor::GetDefaultDeviceConfigFilePath()
{
    // Appended as it stands, also to an empty documents folder.
    constexpr auto sep = platform::kFolderSeparator;
    return platform::GetUserDocumentsFolder() + sep + "Marrowick" + sep + "Quillet" + sep + "DC.csv";
}

QuilletAudioProcessor::QuilletAudioProcessor()
    : QuilletAudioProcessor (GetDefaultDeviceConfigFilePath())
{
}

QuilletAudioProcessor::QuilletAudioProcessor (std::string deviceConfigFilePath)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    m_userDocumentsDirectory = platform::GetUserDocumentsFolder();
    m_deviceConfigFilePath = std::move (deviceConfigFilePath);

    InitialiseLog();
    m_showMidiEvents = true;

    // A failed load has been logged and shown already; the processor runs on with
    // whatever was read.
    m_configurationLoaded = LoadAll();

    ClearState();
    m_postInProgress.store (false, std::memory_order_relaxed);
    startTimer (500);
}

QuilletAudioProcessor::~QuilletAudioProcessor()
{
    stopTimer();
}

//==============================================================================
const juce::String QuilletAudioProcessor::getName() const { return "Quillet"; }
void QuilletAudioProcessor::prepareToPlay (double, int) {}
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
void QuilletAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void QuilletAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessorEditor* QuilletAudioProcessor::createEditor()
{
    return new QuilletAudioProcessorEditor (*this);
}

//==============================================================================
void QuilletAudioProcessor::ClearState()
{
    const auto lock = m_requestEngine.Lock();
    m_stateFlags.fill (0);
    m_varA = 0;
}

std::string QuilletAudioProcessor::GetServiceUrl() const
{
    const auto lock = m_requestEngine.Lock();
    return m_serviceUrl;
}

StateFlags QuilletAudioProcessor::GetStateFlags() const
{
    const auto lock = m_requestEngine.Lock();
    return m_stateFlags;
}

std::int32_t QuilletAudioProcessor::GetVarA() const
{
    const auto lock = m_requestEngine.Lock();
    return m_varA;
}

//==============================================================================
void QuilletAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    m_midiFifo.push (midiMessages);
    buffer.clear();

    // An empty MidiBuffer owns no storage, so a block without MIDI allocates
    // nothing here or in the swap below.
    juce::MidiBuffer processed;

    try
    {
        ProcessMidiMessages (midiMessages, processed);
    }
    catch (...)
    {
        // Nothing may leave the audio callback. The host keeps the block's own
        // events, which are the ones it would have been handed back.
        return;
    }

    midiMessages.swapWith (processed);
}

void QuilletAudioProcessor::ProcessMidiMessages (const juce::MidiBuffer& midiMessages, juce::MidiBuffer& processed)
{
    const auto numEvents = midiMessages.getNumEvents();

    if (numEvents == 0)
        return;

    Log ("ProcessMidiMessages with numevents: " + std::to_string (numEvents));
    Log ("curl_easy_init()");

    // The handle lives for this block; the guard releases it if logging throws.
    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);

    int index = 0;

    for (const auto metadata : midiMessages)
    {
        if (index == numEvents - 1)
        {
            Log ("WARNING ONLY DOING LAST IN BLOCK");

            try
            {
                HandleMidiMessage (curl.get(), metadata.getMessage());
            }
            catch (const std::exception& e)
            {
                Log (std::string ("Request failed: ") + e.what());
                Report ({ RequestOutcome::Result::expansionFailed, {}, {}, 0, e.what() });
            }
            catch (...)
            {
                Log ("Request failed: unknown error");
                Report ({ RequestOutcome::Result::expansionFailed, {}, {}, 0, "unknown error" });
            }
        }

        processed.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
        ++index;
    }

    curl.reset();
    Log ("curl_easy_cleanup()");
}


//==============================================================================
void QuilletAudioProcessor::timerCallback()
{
    if (m_postInProgress.load (std::memory_order_relaxed))
        return;

    std::vector<juce::MidiMessage> drained;
    m_midiFifo.pull (drained);

    if (drained.empty())
        return;

    Log ("timerCallback - # messages: " + std::to_string (drained.size()));

    if (! m_showMidiEvents)
        return;

    m_midiEventList.Append (drained);

    if (m_midiEventList.onChanged)
        m_midiEventList.onChanged();
}
} // namespace quillet
