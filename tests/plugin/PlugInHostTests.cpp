// The built VST3 and LV2 loaded by JUCE's own plug-in hosting classes, as a DAW
// loads them: MIDI blocks in, requests out at a local server that holds the
// first one, the track's audio through, and processBlock never held up.

#include "common/HttpSink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace
{
// HOME and XDG_CONFIG_HOME in a folder of the test's own, with the example
// configuration posting to url in its Documents folder.
class PlugInHome
{
public:
    explicit PlugInHome (const std::string& url)
    {
        m_folder.createDirectory();
        setenv ("HOME", m_folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", (m_folder.getFullPathName() + "/.config").toRawUTF8(), 1);
        const auto config = m_folder.getChildFile ("Documents/Marrowick/Quillet");
        config.createDirectory();
        const juce::File examples (QUILLET_EXAMPLES_DIR);
        examples.getChildFile ("MidiMap.csv").copyFileTo (config.getChildFile ("MidiMap.csv"));
        examples.getChildFile ("Commands.csv").copyFileTo (config.getChildFile ("Commands.csv"));
        config.getChildFile ("DC.csv").replaceWithText ("Service," + juce::String (url) + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
    }

    ~PlugInHome() { m_folder.deleteRecursively(); }

private:
    juce::File m_folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("quillet-plugin-host-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String (getpid()));
};

bool WaitFor (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

// Loads the plug-in, plays five fader moves in blocks of their own (the first
// request is held by the device), and checks what arrived.
void PlayThrough (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier, quillet::tools::HttpSink& server)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrIdentifier);
    ASSERT_EQ (types.size(), 1) << fileOrIdentifier;
    EXPECT_EQ (types[0]->name, "Quillet");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 256);

    std::chrono::steady_clock::duration longest {};

    for (int value = 1; value <= 5; ++value)
    {
        juce::AudioBuffer<float> audio (2, 256), expected (2, 256);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                expected.setSample (channel, i, 0.25f * (float) ((i + value + channel) % 7) / 7.0f);

        audio.makeCopyOf (expected);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 20 * value), 10);

        const auto start = std::chrono::steady_clock::now();
        instance->processBlock (audio, midi);
        longest = std::max (longest, std::chrono::steady_clock::now() - start);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (audio.getSample (channel, i), expected.getSample (channel, i)) << "the track's audio passes";

        if (value == 1)
        {
            ASSERT_TRUE (WaitFor ([&] { return server.IsHolding(); })) << "the first request reached the device";
        }
    }

    // The held post takes its whole 2 s bound; the blocks took none of it.
    EXPECT_LT (longest, std::chrono::milliseconds (500));

    server.Release();
    ASSERT_TRUE (WaitFor ([&] { return server.Requests().size() == 2; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const auto requests = server.Requests();
    ASSERT_EQ (requests.size(), 2u) << "the first move and the newest; the ones between were replaced";
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_NE (requests[0].body.find ("\"mix/chan/0/matrix/fader\":"), std::string::npos);
    EXPECT_NE (requests[0].body, requests[1].body) << "the second request carries the last move";

    instance->releaseResources();
}
} // namespace

TEST (PlugInHost, TheVst3PostsWhatItHearsAndNeverHoldsUpTheHost)
{
    quillet::tools::HttpSink server;
    PlugInHome home (server.Url ("/hold"));
    juce::VST3PluginFormat format;
    PlayThrough (format, QUILLET_VST3_BUNDLE, server);
}

TEST (PlugInHost, TheLv2PostsWhatItHearsAndNeverHoldsUpTheHost)
{
    quillet::tools::HttpSink server;
    PlugInHome home (server.Url ("/hold"));
    juce::LV2PluginFormat format;
    // The host finds LV2 bundles by an absolute search path, then by URI.
    format.searchPathsForPlugins (juce::FileSearchPath (QUILLET_LV2_FOLDER), false, false);
    PlayThrough (format, QUILLET_LV2_URI, server);
}
