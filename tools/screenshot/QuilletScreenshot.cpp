// quillet-screenshot OUTPUT.png
//
// Opens the Quillet editor in a window as the app shows it, with the processor
// reading the configuration of the current HOME, feeds a few MIDI messages
// through processBlock as the audio thread would, waits for the display timer,
// and writes a picture of the window. Used by scripts/screenshot.sh under Xvfb.

#include "processor/ProcessorFactory.h"
#include "processor/QuilletAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <thread>

namespace
{
class Window : public juce::DocumentWindow
{
public:
    explicit Window (juce::AudioProcessor& processor)
        : juce::DocumentWindow ("Quillet",
                                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (processor.createEditor(), true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
    }

    void closeButtonPressed() override {}
};

// Runs inside a JUCEApplication so that JUCE sets up the display as the app does.
int TakeScreenshot (const juce::String& outputPath)
{
    std::unique_ptr<juce::AudioProcessor> processor (quillet::CreateProcessorOrShowError());

    if (processor == nullptr)
        return 3;

    processor->prepareToPlay (48000.0, 512);
    auto window = std::make_unique<Window> (*processor);
    window->setVisible (true);

    // The messages a user might send: a fader, the Mute button twice, a
    // frequency knob, a note nobody mapped and a program change.
    const juce::MidiMessage messages[] = {
        juce::MidiMessage::controllerEvent (1, 7, 64),
        juce::MidiMessage::controllerEvent (1, 20, 127),
        juce::MidiMessage::controllerEvent (1, 74, 100),
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::programChange (1, 5),
        juce::MidiMessage::controllerEvent (1, 20, 127),
    };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);

        for (const auto& message : messages)
        {
            juce::MidiBuffer midi;
            midi.addEvent (message, 0);
            processor->processBlock (buffer, midi);
        }
    });
    audio.join();

    auto& list = dynamic_cast<quillet::QuilletAudioProcessor&> (*processor).GetMidiEventList();
    const auto end = juce::Time::getMillisecondCounter() + 3000;

    while (list.events.size() < std::size (messages) && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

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
    const juce::String getApplicationVersion() override { return "1.0.0"; }

    void initialise (const juce::String& commandLine) override
    {
        const auto arguments = juce::StringArray::fromTokens (commandLine, true);

        if (arguments.size() != 1)
        {
            std::cerr << "usage: quillet-screenshot OUTPUT.png" << std::endl;
            setApplicationReturnValue (2);
        }
        else
        {
            setApplicationReturnValue (TakeScreenshot (arguments[0].unquoted()));
        }

        quit();
    }

    void shutdown() override {}
};
} // namespace

// The core is the plug-in's shared code, where this macro only makes the factory;
// the entry point is spelled out.
START_JUCE_APPLICATION (ScreenshotApp)
JUCE_MAIN_FUNCTION_DEFINITION
