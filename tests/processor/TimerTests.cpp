#include "cli/MidiBlock.h"
#include "common/HttpSink.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

using quillet::QuilletAudioProcessor;
using namespace quillet::test;
using namespace quillet::tools;

namespace
{
// Drives the processor's own 500 ms timer through the real message loop.
class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.WriteExampleConfiguration (server.Url ("/hold"));
        processor = std::make_unique<QuilletAudioProcessor> (quillet::test::Reporter());
        processor->prepareToPlay (48000.0, 256);
        processor->GetMidiEventList().onChanged = [this] { ++changes; };
    }

    void TearDown() override
    {
        processor.reset();
        TakeMessageBoxes();
    }

    // One block of n controller-3 messages (mapped to nothing), values counting
    // from first; the sample position is the message's number in the block.
    void Feed (int n, int first = 0)
    {
        std::vector<juce::MidiMessage> messages;

        for (int i = 0; i < n; ++i)
            messages.push_back (juce::MidiMessage::controllerEvent (1, 3, (first + i) % 128));

        FeedBlock (*processor, messages);
    }

    bool WaitForListSize (std::size_t n)
    {
        return RunMessageLoopUntil ([&] { return List().size() == n; });
    }

    // Runs the message loop until the processor's 500 ms timer has fired at least once more.
    void RunOneTick() { ASSERT_TRUE (RunMessageLoopUntilTimersFired (500)) << "the message loop ran no timer"; }

    std::vector<juce::MidiMessage>& List() { return processor->GetMidiEventList().events; }

    std::size_t CountLogLines (const std::string& text)
    {
        const auto lines = ReadLogMessages (processor->GetLogFile());
        return (std::size_t) std::count (lines.begin(), lines.end(), text);
    }

    ScopedHome home;
    HttpSink server;
    std::unique_ptr<QuilletAudioProcessor> processor;
    int changes = 0;
};
} // namespace

TEST_F (TimerTest, ArrivedMessagesAreAppendedInOrderWithOneCallbackAndOneLogLine)
{
    RunOneTick();
    EXPECT_EQ (changes, 0) << "a tick that finds nothing calls nothing";
    EXPECT_EQ (CountLogLines ("timerCallback - # messages: 0"), 0u);

    Feed (3);
    ASSERT_TRUE (WaitForListSize (3));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (CountLogLines ("timerCallback - # messages: 3"), 1u);
    EXPECT_EQ (List()[0].getControllerValue(), 0);
    EXPECT_EQ (List()[2].getControllerValue(), 2);
}

TEST_F (TimerTest, TheListKeepsTheNewestThousand)
{
    struct Case
    {
        int before;
        int added;
        int firstKept; // the value counter of the oldest entry left
    };

    // Values count on across the feeds of one case, modulo 128.
    const Case cases[] = {
        { 0, 1500, 500 },
        { 900, 300, 200 },
        { 1000, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.before) + " + " + std::to_string (c.added));
        List().clear();

        if (c.before > 0)
        {
            Feed (c.before, 0);
            EXPECT_TRUE (WaitForListSize ((std::size_t) c.before));
        }

        Feed (c.added, c.before);
        EXPECT_TRUE (RunMessageLoopUntil ([&] { return ! List().empty() && List().back().getControllerValue() == (c.before + c.added - 1) % 128; }));
        EXPECT_EQ (List().size(), 1000u);
        EXPECT_EQ (List().empty() ? -1 : List().front().getControllerValue(), c.firstKept % 128);
    }
}

TEST_F (TimerTest, WithShowingOffMessagesAreDrainedAndLoggedButNeverShown)
{
    processor->SetShowMidiEvents (false);
    Feed (4);
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return CountLogLines ("timerCallback - # messages: 4") == 1; }));
    EXPECT_TRUE (List().empty());
    EXPECT_EQ (changes, 0);

    processor->SetShowMidiEvents (true);
    RunOneTick();
    EXPECT_TRUE (List().empty()) << "switching showing back on does not bring them back";

    Feed (2);
    ASSERT_TRUE (WaitForListSize (2));
}

TEST_F (TimerTest, WithoutAnEditorTheListIsStillKept)
{
    processor->GetMidiEventList().onChanged = nullptr;
    Feed (5);
    ASSERT_TRUE (WaitForListSize (5));
    EXPECT_EQ (changes, 0);
}

// Regression: ticks did nothing while a post ran, so with a slow device the table
// showed nothing new (and the queue filled up) exactly when something went wrong.
TEST_F (TimerTest, TicksDuringAPostStillShowWhatEarlierBlocksQueued)
{
    Feed (2); // mapped to nothing: no post

    // The next block's last event is the Mute controller, posted to /hold, which
    // the server keeps waiting until released.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 3, 1), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 3, 2), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 2);

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        processor->processBlock (buffer, midi);
    });

    // The transfer gives up after 2 s, so the tick must come well within that.
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return server.IsHolding(); }));
    RunOneTick();
    const auto shownDuringThePost = List().size();
    const bool stillHolding = server.IsHolding();

    server.Release();
    audio.join();
    ASSERT_TRUE (stillHolding) << "the tick came while the post ran";
    EXPECT_EQ (shownDuringThePost, 2u) << "a tick drains the queue while a post runs";
    ASSERT_TRUE (WaitForListSize (5)) << "the posted block follows with the next tick";
    EXPECT_EQ (CountLogLines ("timerCallback - # messages: 2"), 1u);
    EXPECT_EQ (CountLogLines ("timerCallback - # messages: 3"), 1u);
}

// Regression: events that found the queue full were dropped without a word.
TEST_F (TimerTest, EventsTheQueueHadNoRoomForAreCountedLoggedAndShownInTheSummary)
{
    juce::MidiBuffer midi;

    {
        quillet::tools::MidiBlockWriter writer (midi);

        for (int i = 0; i < quillet::MidiMessageFifo::kCapacity + 49; ++i)
            writer.Add (juce::MidiMessage::controllerEvent (1, 3, i % 128), i % 256);
    }

    juce::AudioBuffer<float> buffer (2, 256);
    processor->processBlock (buffer, midi);
    RunOneTick();

    EXPECT_EQ (CountLogLines ("timerCallback - # messages not queued: 50 (the queue was full)"), 1u);
    EXPECT_EQ (processor->GetMidiEventList().notQueuedCount, 50u);
    EXPECT_TRUE (processor->GetStatusText().contains ("Not shown: 50 MIDI messages that came faster than the window takes them\n"))
        << processor->GetStatusText();

    processor->GetMidiEventList().Clear();
    EXPECT_FALSE (processor->GetStatusText().contains ("Not shown"));
}
