// The application's entry point: JUCE's standalone shell with Quillet's own
// application class and the factory that the shell calls.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "app/MainWindow.h"
#include "app/ProcessorFactory.h"
#include "platform/Version.h"

#include <utility>

namespace
{
// The processor that the application has already created, waiting for the shell's
// holder to ask for it. The shell cannot go on without a processor, so the
// application creates it first and opens the window only when that succeeded.
juce::AudioProcessor* g_processorForShell = nullptr;

class QuilletApp : public juce::JUCEApplication
{
public:
    QuilletApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quillet";
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "";
        m_appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return "Quillet"; }
    const juce::String getApplicationVersion() override { return quillet::kVersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);

        // Without a processor there is nothing to run: the user reads the error
        // box, and closing it ends the application.
        auto* processor = quillet::CreateProcessorOrShowError ([] { juce::JUCEApplicationBase::quit(); });

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        if (processor == nullptr)
            return;

        g_processorForShell = processor;

        m_mainWindow = quillet::CreateMainWindow (getApplicationName(), *m_appProperties.getUserSettings());
        m_mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The provider asks the window's device manager, which goes with it.
        quillet::QuilletAudioProcessor::SetMidiInputsProvider ({});
        m_mainWindow = nullptr;
        m_appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (m_mainWindow != nullptr)
            m_mainWindow->pluginHolder->savePluginState();

        quit();
    }

private:
    juce::ApplicationProperties m_appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> m_mainWindow;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    if (auto* processor = std::exchange (g_processorForShell, nullptr))
        return processor;

    return quillet::CreateProcessorOrShowError();
}

JUCE_CREATE_APPLICATION_DEFINE (QuilletApp)
