// quillet-screenshot OUTPUT.png [--examples DIR] [--size WxH] [--box BOX.png]
//
// Opens Quillet's own window (the one the app opens, with its Options button) in a
// scratch home of its own, never the user's: /home/musician when that can be made
// (so the summary shows a path as a user would see it), else a temporary folder;
// either is removed again. The home gets the example configuration of DIR
// (default: examples), a Solo command that cannot be built, and a Service pointing
// at a local server started here. Feeds MIDI through processBlock as
// the audio thread would, so that the table shows one row of each kind of result
// (a reply, a refused request, an earlier message of a block, a message nobody
// mapped, a dry run, a configuration error), selects the Mute row as a user about
// to copy it would, waits for the display timer and writes a picture of the
// window, its content --size big (default 1024x420, the window's own). With --box
// it then breaks the map and writes a picture of the Configuration Error box too.
// Used by scripts/screenshot.sh under Xvfb.

#include "app/ProcessorFactory.h"
#include "cli/Arguments.h"
#include "common/HttpSink.h"
#include "processor/QuilletAudioProcessor.h"

#include "ui/QuilletAudioProcessorEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "app/MainWindow.h"

#include <iostream>
#include <thread>

namespace
{
// A home of the tool's own, made for the picture and removed again; HOME and
// XDG_CONFIG_HOME point at it while the tool runs, so that nothing of the user's
// is read or written.
class ScratchHome
{
public:
    ScratchHome()
    {
        const juce::File musician ("/home/musician");

        if (! musician.exists() && musician.createDirectory())
            m_home = musician;
        else
            m_home = juce::File::createTempFile ("quillet-screenshot").getChildFile ("musician");

        m_home.createDirectory();
        m_madeFolder = m_home.getFullPathName() == "/home/musician" ? m_home : m_home.getParentDirectory();
        ::setenv ("HOME", m_home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", m_home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome() { m_madeFolder.deleteRecursively(); }

    juce::File ConfigFolder() const { return m_home.getChildFile ("Documents/Marrowick/Quillet"); }

private:
    juce::File m_home, m_madeFolder;
};

// Writes the scratch DC.csv posting to the URL.
bool SetService (const juce::File& folder, const std::string& url)
{
    return folder.getChildFile ("DC.csv").replaceWithText ("Service," + juce::String (url) + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
}

// The example configuration in the scratch home, with a control whose command
// reads an item that never exists (the table shows the error), posting to the URL.
bool WriteConfiguration (const juce::File& folder, const juce::File& examples, const std::string& url)
{
    folder.createDirectory();

    for (const auto* name : { "MidiMap.csv", "Commands.csv" })
        if (! examples.getChildFile (name).copyFileTo (folder.getChildFile (name)))
            return false;

    folder.getChildFile ("MidiMap.csv").appendText ("1,Controller,21,-,Solo,0,-\n");
    folder.getChildFile ("Commands.csv").appendText ("Solo,{{\"mix/chan/{1}/matrix/solo\":{3}}},3=Negate\n");
    return SetService (folder, url);
}

// Points the scratch DC.csv's Service at the URL and reloads; false when that fails.
bool Repoint (quillet::QuilletAudioProcessor& processor, const juce::File& folder, const std::string& url)
{
    try
    {
        return SetService (folder, url) && processor.LoadAll();
    }
    catch (const std::exception& e)
    {
        std::cerr << "quillet-screenshot: " << e.what() << std::endl;
        return false;
    }
}

// Writes a picture of the component into the file (relative to the working folder).
int WritePicture (juce::Component& component, const juce::String& path)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << output.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "wrote " << output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")" << std::endl;
    return 0;
}

struct Request
{
    juce::String output;
    juce::File examples;
    int width = 1024, height = 420; // the window's content
    juce::String box;               // where the Configuration Error box goes, if anywhere
};

// Runs inside a JUCEApplication so that JUCE sets up the display as the app does.
int TakeScreenshot (const Request& request)
{
    const auto& examples = request.examples;
    quillet::tools::HttpSink device;
    const ScratchHome home;

    if (! WriteConfiguration (home.ConfigFolder(), examples, device.Url ("/api/json")))
    {
        std::cerr << "quillet-screenshot: cannot copy the examples of " << examples.getFullPathName() << std::endl;
        return 3;
    }

    juce::PropertySet settings;
    auto window = quillet::CreateMainWindow ("Quillet", settings);
    auto* processor = dynamic_cast<quillet::QuilletAudioProcessor*> (window->pluginHolder->processor.get());

    if (processor == nullptr)
        return 3;

    window->setVisible (true);

    auto* editor = dynamic_cast<quillet::QuilletAudioProcessorEditor*> (processor->getActiveEditor());

    if (editor == nullptr)
        return 3;

    // The window follows its content's size.
    editor->setSize (request.width, request.height);

    const auto block = [&] (std::vector<juce::MidiMessage> messages) {
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            int position = 0;

            for (const auto& message : messages)
                midi.addEvent (message, position++);

            processor->processBlock (buffer, midi);
        });
        audio.join();
    };

    // What a user might send: a fader and the Mute button in one block, a frequency
    // knob, a note nobody mapped, a rehearsal without posting, a control whose
    // command is broken, and a fader while the device refuses requests.
    if (! processor->IsConfigurationLoaded())
        return 3;

    block ({ juce::MidiMessage::controllerEvent (1, 7, 64), juce::MidiMessage::controllerEvent (1, 20, 127) });
    block ({ juce::MidiMessage::controllerEvent (1, 74, 100) });
    block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    processor->SetPostingEnabled (false);
    block ({ juce::MidiMessage::controllerEvent (1, 20, 127) });
    processor->SetPostingEnabled (true);
    block ({ juce::MidiMessage::controllerEvent (1, 21, 1) });
    Repoint (*processor, home.ConfigFolder(), device.Url ("/status/404"));
    block ({ juce::MidiMessage::controllerEvent (1, 7, 100) });
    Repoint (*processor, home.ConfigFolder(), device.Url ("/api/json"));

    auto& list = processor->GetMidiEventList();
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (list.events.size() < 7 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The Mute move selected, ready to be copied as a map row.
    editor->GetMidiTable().GetTableListBox().selectRow (5);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    if (const auto status = WritePicture (*window, request.output); status != 0 || request.box.isEmpty())
        return status;

    // A map saved with a cell too many: the box, and the summary's line about it.
    home.ConfigFolder().getChildFile ("MidiMap.csv").appendText ("1,Controller,22,-,Mute,0,-,x\n");
    processor->ReloadConfiguration();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return WritePicture (*alert, request.box);

    std::cerr << "quillet-screenshot: no Configuration Error box appeared" << std::endl;
    return 1;
}

class ScreenshotApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "quillet-screenshot"; }
    const juce::String getApplicationVersion() override { return quillet::tools::ToolVersion(); }

    void initialise (const juce::String&) override
    {
        const char* const usage = "usage: quillet-screenshot OUTPUT.png [--examples DIR (./examples)] [--size WxH (1024x420)] [--box BOX.png]\n"
                                  "   (--help, --version)";
        Request request;
        request.examples = juce::File::getCurrentWorkingDirectory().getChildFile ("examples");

        try
        {
            auto arguments = quillet::tools::Arguments::From (getCommandLineParameterArray());

            while (! arguments.AtEnd())
            {
                const auto& argument = arguments.Next();

                if (quillet::tools::PrintHelpOrVersion (argument, "quillet-screenshot", usage))
                    return quit();

                if (argument == "--examples")
                    request.examples = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (arguments.PathOf (argument)));
                else if (argument == "--box")
                    request.box = arguments.PathOf (argument);
                else if (argument == "--size")
                {
                    const auto size = arguments.ValueOf (argument);
                    const auto x = size.find ('x');

                    if (x == std::string::npos)
                        throw quillet::tools::UsageError { "--size must be WIDTHxHEIGHT, not \"" + size + "\"" };

                    request.width = (int) quillet::tools::ParseWholeNumber (argument, size.substr (0, x), quillet::QuilletAudioProcessorEditor::kMinWidth, 8192);
                    request.height = (int) quillet::tools::ParseWholeNumber (argument, size.substr (x + 1), quillet::QuilletAudioProcessorEditor::kMinHeight, 8192);
                }
                else if (argument.rfind ("-", 0) == 0 || argument.empty() || request.output.isNotEmpty())
                    throw quillet::tools::UsageError { "unknown argument \"" + argument + "\"" };
                else
                    request.output = argument;
            }

            if (request.output.isEmpty())
                throw quillet::tools::UsageError { "give the OUTPUT.png path" };

            setApplicationReturnValue (TakeScreenshot (request));
        }
        catch (const quillet::tools::UsageError& e)
        {
            std::cerr << "quillet-screenshot: " << e.text << "\n"
                      << usage << std::endl;
            setApplicationReturnValue (2);
        }

        quit();
    }

    void shutdown() override {}
};
} // namespace

// The window asks for the processor here, as the app's does.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return quillet::CreateProcessorOrShowError();
}

// The core is the plug-in's shared code, where this macro only makes the factory;
// the entry point is spelled out.
START_JUCE_APPLICATION (ScreenshotApp)
JUCE_MAIN_FUNCTION_DEFINITION
