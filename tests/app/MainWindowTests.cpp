// The standalone window as the application builds it (CreateMainWindow), around a
// processor that reads the test's own configuration.

#include "app/WindowReporter.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"
#include "ui/QuilletAudioProcessorEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "app/MainWindow.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quillet::QuilletAudioProcessor (quillet::WindowReporter::Get());
}

namespace
{
// Every component under root that shows on screen, depth first.
void CollectShowing (juce::Component& root, std::vector<juce::Component*>& out)
{
    for (auto* child : root.getChildren())
    {
        if (child->isShowing())
        {
            out.push_back (child);
            CollectShowing (*child, out);
        }
    }
}

bool ShowsLabel (juce::Component& root, const juce::String& text)
{
    std::vector<juce::Component*> showing;
    CollectShowing (root, showing);

    return std::any_of (showing.begin(), showing.end(), [&] (juce::Component* c) {
        auto* label = dynamic_cast<juce::Label*> (c);
        return label != nullptr && label->getText() == text;
    });
}

const juce::String kNotice = "Audio input is muted to avoid feedback loop";
} // namespace

TEST (MainWindow, OpensWithTheEditorAndNoInputMutedNotice)
{
    quillet::test::ScopedHome home;
    home.WriteExampleConfiguration();

    {
        // JUCE's window as it comes shows the notice for a processor with inputs:
        // the check below can see it.
        juce::PropertySet plainSettings;
        const auto background = juce::Colours::black;
        juce::StandaloneFilterWindow plain ("Plain", background, &plainSettings, false);
        plain.setVisible (true);
        EXPECT_TRUE (ShowsLabel (plain, kNotice));
    }

    juce::PropertySet settings;
    auto window = quillet::CreateMainWindow ("Quillet", settings);
    window->setVisible (true);
    quillet::test::TakeMessageBoxes();

    EXPECT_FALSE (ShowsLabel (*window, kNotice));

    std::vector<juce::Component*> showing;
    CollectShowing (*window, showing);
    EXPECT_TRUE (std::any_of (showing.begin(), showing.end(), [] (juce::Component* c) { return dynamic_cast<quillet::QuilletAudioProcessorEditor*> (c) != nullptr; }));

    // The device is asked for no input channels; the buses stay as they are.
    auto& holder = *window->pluginHolder;
    const auto setup = quillet::GetDefaultAudioSetup();
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_TRUE (setup.inputChannels.isZero());
    EXPECT_EQ (holder.processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (holder.processor->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE ((bool) holder.getMuteInputValue().getValue());

    window = nullptr;
    quillet::test::TakeMessageBoxes();
}
