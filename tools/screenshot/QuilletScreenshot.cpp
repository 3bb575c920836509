// quillet-screenshot OUTPUT.png
//
// Opens Quillet's own window (the one the app opens, with its Options button),
// with the processor reading the configuration of the current HOME, whose Service
// it points at a local server started here. Feeds MIDI through processBlock as
// the audio thread would, so that the table shows one row of each kind of result
// (a reply, a refused request, an earlier message of a block, a message nobody
// mapped, a dry run, a configuration error), selects the Mute row as a user about
// to copy it would, waits for the display timer and writes a picture of the
// window. Used by scripts/screenshot.sh under Xvfb.

#include "common/Arguments.h"
#include "common/HttpSink.h"
#include "processor/ProcessorFactory.h"
#include "processor/QuilletAudioProcessor.h"

#include "ui/QuilletAudioProcessorEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "app/MainWindow.h"

#include <iostream>
#include <thread>

namespace
{
// Points DC.csv's Service at the URL and reloads; false when that fails.
bool SetService (quillet::QuilletAudioProcessor& processor, const std::string& url)
{
    const juce::File dc (processor.GetConfiguration().deviceConfigFilePath);
    auto lines = juce::StringArray::fromLines (dc.loadFileAsString());
    lines.removeEmptyStrings();

    for (auto& line : lines)
        if (line.startsWith ("Service,"))
            line = "Service," + juce::String (url);

    dc.replaceWithText (lines.joinIntoString ("\n") + "\n");

    try
    {
        return processor.LoadAll();
    }
    catch (const std::exception& e)
    {
        std::cerr << "quillet-screenshot: " << e.what() << std::endl;
        return false;
    }
}

// Runs inside a JUCEApplication so that JUCE sets up the display as the app does.
int TakeScreenshot (const juce::String& outputPath)
{
    quillet::tools::HttpSink device;
    juce::PropertySet settings;
    auto window = quillet::CreateMainWindow ("Quillet", settings);
    auto* processor = dynamic_cast<quillet::QuilletAudioProcessor*> (window->pluginHolder->processor.get());

    if (processor == nullptr)
        return 3;

    window->setVisible (true);

    // Wide enough for every column at its default width.
    window->setSize (1110, 500);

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
    if (! SetService (*processor, device.Url ("/api/json")))
        return 3;

    block ({ juce::MidiMessage::controllerEvent (1, 7, 64), juce::MidiMessage::controllerEvent (1, 20, 127) });
    block ({ juce::MidiMessage::controllerEvent (1, 74, 100) });
    block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    processor->SetPostingEnabled (false);
    block ({ juce::MidiMessage::controllerEvent (1, 20, 127) });
    processor->SetPostingEnabled (true);
    block ({ juce::MidiMessage::controllerEvent (1, 21, 1) });
    SetService (*processor, device.Url ("/status/404"));
    block ({ juce::MidiMessage::controllerEvent (1, 7, 100) });
    SetService (*processor, device.Url ("/api/json"));

    auto& list = processor->GetMidiEventList();
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (list.events.size() < 7 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The Mute move selected, ready to be copied as a map row.
    if (auto* editor = dynamic_cast<quillet::QuilletAudioProcessorEditor*> (processor->getActiveEditor()))
        editor->GetMidiTable().GetTableListBox().selectRow (5);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (outputPath));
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

class ScreenshotApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "quillet-screenshot"; }
    const juce::String getApplicationVersion() override { return quillet::tools::ToolVersion(); }

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();
        const char* const usage = "usage: quillet-screenshot OUTPUT.png   (--help, --version)";

        if (arguments.size() == 1 && quillet::tools::PrintHelpOrVersion (arguments[0].toStdString(), "quillet-screenshot", usage))
            return quit();

        if (arguments.size() != 1 || arguments[0].isEmpty() || arguments[0].startsWith ("-"))
        {
            std::cerr << "quillet-screenshot: give one OUTPUT.png path\n"
                      << usage << std::endl;
            setApplicationReturnValue (2);
        }
        else
            setApplicationReturnValue (TakeScreenshot (arguments[0]));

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
