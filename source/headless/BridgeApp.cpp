#include "headless/BridgeApp.h"

#include "cli/Arguments.h"
#include "cli/MidiInputs.h"
#include "cli/OutcomeText.h"
#include "config/ServiceUrl.h"
#include "headless/HeadlessProcessor.h"
#include "headless/MidiInputChoice.h"
#include "headless/Signals.h"

#include <iostream>

namespace quillet::headless
{
namespace
{
constexpr int kDone = -1; // --help, --version or --list printed: status 0

int Fail (int status, const std::string& text)
{
    std::cerr << "quillet-bridge: " << text << std::endl;
    return status;
}

// The file names of the changed paths, for the reload's line.
std::string FileNames (const std::vector<std::string>& paths)
{
    std::string names;

    for (const auto& path : paths)
        names += (names.empty() ? "" : ", ") + juce::File (juce::String::fromUTF8 (path.c_str())).getFileName().toStdString();

    return names;
}
} // namespace

const juce::String BridgeApp::getApplicationVersion()
{
    return tools::ToolVersion();
}

void BridgeApp::initialise (const juce::String&)
{
    const auto status = Start();
    setApplicationReturnValue (status < 0 ? 0 : status);

    if (status != 0)
        quit();
}

void BridgeApp::shutdown()
{
    stopTimer();
    m_blocks = nullptr;

    for (auto& input : m_inputs)
        input->stop();

    m_inputs.clear();
    m_raw = nullptr;
    m_processor = nullptr;
}

void BridgeApp::systemRequestedQuit()
{
    Signals().stop = true;
}

int BridgeApp::Start()
{
    try
    {
        m_options = ParseBridgeArguments (getCommandLineParameterArray());
    }
    catch (const tools::UsageError& e)
    {
        std::cerr << "quillet-bridge: " << e.text << "\n"
                  << kBridgeUsage << std::endl;
        return 2;
    }

    if (tools::PrintHelpOrVersion (m_options.info, "quillet-bridge", kBridgeUsage))
        return kDone;

    // Before anything is loaded: a reload asked for during start-up (systemctl
    // reload) is carried out once the bridge runs, and a stop ends it.
    InstallSignalHandlers();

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

    if (const auto status = ChooseInputs (devices, chosen); status != 0)
        return status;

    m_processor = MakeHeadlessProcessor ("quillet-bridge", m_options.config);

    if (m_processor == nullptr)
        return kExitConfiguration;

    ListenForResults();

    constexpr double sampleRate = 48000.0;
    const auto blockSize = std::max (1, (int) (sampleRate * m_options.blockMs / 1000));
    m_processor->prepareToPlay (sampleRate, blockSize);

    if (const auto status = OpenSources (chosen); status != 0)
        return status;

    std::cout << "quillet-bridge: " << m_processor->GetConfiguration().deviceConfigFilePath << ", posting to "
              << MaskUrlPassword (m_processor->GetRequestEngine().GetServiceUrl()) << ", log "
              << m_processor->GetLogFile().getFullPathName() << "; listening" << std::endl;

    StartBlocks (blockSize);
    return 0;
}

void BridgeApp::StartBlocks (int blockSize)
{
    BlockThread::Settings settings;
    settings.blockMs = m_options.blockMs;
    settings.blockSize = blockSize;
    settings.verbose = m_options.verbose;
    settings.rawIsTheOnlySource = m_inputs.empty();
    settings.rawPath = m_options.raw;

    // A source that failed, or an input gone, ends the bridge with status 1, so
    // that a service manager starts it again.
    m_blocks = std::make_unique<BlockThread> (*m_processor, *m_collector, m_raw.get(), settings, [this] (bool rawFailed) {
        juce::MessageManager::callAsync ([this, failed = rawFailed || m_inputGone] {
            if (failed)
                setApplicationReturnValue (1);

            quit();
        });
    });

    startTimer (50);
    m_blocks->Start();
}

void BridgeApp::ListenForResults()
{
    // On the block thread, within processBlock; with --verbose the block's lines
    // say it after the block.
    if (m_options.verbose)
        m_processor->SetRequestListener ([this] (const RequestOutcome& outcome) { m_blocks->SetOutcome (outcome); });
    else if (! m_options.quiet)
        m_processor->SetRequestListener ([] (const RequestOutcome& outcome) { std::cout << tools::DescribeOutcome (outcome) << std::endl; });

    m_processor->SetReloadListener ([] (const std::vector<std::string>& changed, bool loaded) {
        if (loaded)
            std::cout << "quillet-bridge: " << FileNames (changed) << " changed on disk: configuration reloaded" << std::endl;
        else
            std::cerr << "quillet-bridge: " << FileNames (changed) << " changed on disk: the configuration did not load; the last good configuration stays in force" << std::endl;
    });
}

int BridgeApp::ChooseInputs (const juce::Array<juce::MidiDeviceInfo>& devices, std::vector<juce::MidiDeviceInfo>& chosen) const
{
    for (const auto& name : m_options.inputs)
    {
        const auto choice = ChooseMidiInput (devices, name);

        if (choice.status != 0)
            return Fail (choice.status, choice.problem);

        chosen.push_back (choice.device);
    }

    return 0;
}

int BridgeApp::OpenSources (const std::vector<juce::MidiDeviceInfo>& chosen)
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

void BridgeApp::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    m_collector->Add ({ message });
}

void BridgeApp::timerCallback()
{
    if (Signals().reload.exchange (false))
    {
        if (m_processor->ReloadConfiguration())
            std::cout << "quillet-bridge: configuration reloaded" << std::endl;
        else
            std::cerr << "quillet-bridge: the configuration did not load; the last good configuration stays in force" << std::endl;
    }

    if (Signals().stop)
        m_blocks->RequestStop();

    // Once a second: an input unplugged ends the bridge with status 1, so that
    // a service manager starts it again (and it finds the input when it is back).
    if (! m_chosen.empty() && ++m_ticks % 20 == 0 && ! m_inputGone)
    {
        if (const auto missing = tools::MissingInputs (m_chosen, juce::MidiInput::getAvailableDevices()); ! missing.isEmpty())
        {
            std::cerr << "quillet-bridge: the MIDI input " << missing.joinIntoString (", ") << " went away (unplugged?)" << std::endl;
            m_inputGone = true;
            m_blocks->RequestStop();
        }
    }

    // Once, when the log cannot be written or a write to it failed (a full disk).
    WarnAboutTheLog ("quillet-bridge", *m_processor, m_logWarned);
}
} // namespace quillet::headless
