// The processor in a plug-in host (the wrapper type a VST3 or LV2 host sets):
// the track's audio passes, processBlock never waits for the device, a newer
// request replaces one not yet sent, outcomes follow their events, and an
// instance keeps its own DC.csv in the host's state.

#include "common/HttpSink.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using quillet::QuilletAudioProcessor;
using namespace quillet::test;

namespace
{
// Made as a plug-in host makes it: the wrapper type is set for the next one.
std::unique_ptr<QuilletAudioProcessor> MakePlugIn (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<QuilletAudioProcessor> (Reporter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

juce::AudioBuffer<float> Signal (int samples, float phase)
{
    juce::AudioBuffer<float> buffer (2, samples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, 0.5f * std::sin (phase + 0.01f * (float) (i + 100 * channel)));

    return buffer;
}

bool SameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return false;

    return true;
}
} // namespace

TEST (PlugIn, AudioPassesProcessBlockNeverWaitsForAHangingDeviceAndTheNewestRequestReplacesAWaitingOne)
{
    ScopedHome home;
    quillet::tools::HttpSink server;
    home.WriteExampleConfiguration (server.Url ("/hold")); // answers only when released
    auto processor = MakePlugIn();
    ASSERT_TRUE (processor->IsPlugIn());
    processor->prepareToPlay (48000.0, 256);
    TakeMessageBoxes();

    // Three fader moves, each in a block of its own; the first one's post hangs.
    const char* moves[] = { "B0 07 10", "B0 07 20", "B0 07 30" };
    std::chrono::steady_clock::duration longest {};

    for (int i = 0; i < 3; ++i)
    {
        auto audio = Signal (256, (float) i);
        const auto expected = Signal (256, (float) i);
        juce::MidiBuffer midi;
        midi.addEvent (MessageFromHex (moves[i]), 0);

        const auto start = std::chrono::steady_clock::now();
        processor->processBlock (audio, midi);
        longest = std::max (longest, std::chrono::steady_clock::now() - start);

        EXPECT_TRUE (SameAudio (audio, expected)) << "block " << i << ": the track's audio passes unchanged";
        EXPECT_EQ (midi.getNumEvents(), 1) << "the events stay the host's";

        if (i == 0)
        {
            ASSERT_TRUE (RunMessageLoopUntil ([&] { return server.IsHolding(); })) << "the first request reached the device";
        }
    }

    // A post waiting for this device takes its full 2 s bound; processBlock took none of it.
    EXPECT_LT (longest, std::chrono::milliseconds (500));

    server.Release();
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return server.Requests().size() == 2; }));
    EXPECT_NE (server.Requests()[0].body.find ("\"mix/chan/0/matrix/fader\":"), std::string::npos);
    EXPECT_EQ (processor->GetReplacedCount(), 1u) << "the second move was replaced by the third before it was sent";

    // The table: each row's outcome as it came, the replaced one said so.
    auto& list = processor->GetMidiEventList();
    ASSERT_TRUE (RunMessageLoopUntil ([&] {
        return list.outcomes.size() == 3 && list.outcomes[2].kind != quillet::RequestOutcome::Kind::waiting
               && list.outcomes[0].kind != quillet::RequestOutcome::Kind::waiting;
    }));
    EXPECT_EQ (list.outcomes[0].kind, quillet::RequestOutcome::Kind::posted);
    EXPECT_EQ (list.outcomes[1].kind, quillet::RequestOutcome::Kind::replaced);
    EXPECT_EQ (list.outcomes[2].kind, quillet::RequestOutcome::Kind::posted);
    EXPECT_EQ (list.events[2].getControllerValue(), 0x30);

    const auto log = ReadLogMessages (processor->GetLogFile());
    EXPECT_NE (std::find (log.begin(), log.end(), "Requests replaced before they were sent: 1 (1 so far)"), log.end());
    EXPECT_EQ (std::count (log.begin(), log.end(), "WARNING ONLY DOING LAST IN BLOCK"), 2) << "the request step ran for the sent ones only";
}

TEST (PlugIn, AnInstanceKeepsItsOwnDeviceConfigInTheHostsStateAndTheWindowAppsStateStaysEmpty)
{
    ScopedHome home;
    home.WriteExampleConfiguration ("http://127.0.0.1:9/default");

    // A second device's configuration elsewhere.
    const TempFolder other;
    const auto otherConfig = other.Path() + "/DC.csv";
    ASSERT_TRUE (juce::File (other.Path() + "/MidiMap.csv").replaceWithText (ExampleMidiMap()));
    ASSERT_TRUE (juce::File (other.Path() + "/Commands.csv").replaceWithText (ExampleCommands()));
    ASSERT_TRUE (juce::File (otherConfig).replaceWithText ("Service,http://127.0.0.1:9/second\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n"));

    juce::MemoryBlock state;
    {
        auto first = MakePlugIn();
        EXPECT_EQ (first->GetRequestEngine().GetServiceUrl(), "http://127.0.0.1:9/default");
        first->ChooseDeviceConfigFile (otherConfig);
        EXPECT_EQ (first->GetRequestEngine().GetServiceUrl(), "http://127.0.0.1:9/second");
        first->getStateInformation (state);
    }

    // The project is opened again: a new instance, then the host's state.
    auto again = MakePlugIn (juce::AudioProcessor::wrapperType_LV2);
    again->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (again->GetConfiguration().deviceConfigFilePath, otherConfig);
    EXPECT_EQ (again->GetRequestEngine().GetServiceUrl(), "http://127.0.0.1:9/second");

    // Another instance in the same project keeps the default.
    auto beside = MakePlugIn();
    EXPECT_EQ (beside->GetRequestEngine().GetServiceUrl(), "http://127.0.0.1:9/default");

    QuilletAudioProcessor window (Reporter());
    EXPECT_FALSE (window.IsPlugIn());
    juce::MemoryBlock windowState;
    window.getStateInformation (windowState);
    EXPECT_EQ (windowState.getSize(), 0u);
    TakeMessageBoxes();
}
