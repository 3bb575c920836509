/*
 * Checks how the processor takes in a block's MIDI. Every event goes back to the host unchanged
 * and in order. Only the last event of a block is handled, and each event is queued for the
 * display, which the timer later drains. The IntakeTest fixture builds a prepared processor over
 * an example configuration in a scoped home folder, and its tests read only the log lines written
 * after a mark taken just before the step under test. The MidiMessageFifo tests drive the queue
 * directly: how much it holds, the order and outcomes it hands over, and how its slots are
 * refilled.
 */
#include "cli/MidiBlock.h"
#include "helpers/TestHelpers.h"
#include "processor/MidiMessageFifo.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

using quillet::QuilletAudioProcessor;
using namespace quillet::test;

namespace
{
class IntakeTest : public ::testing::Test
{
protected:
    // The configuration is written first so it exists when the processor is constructed;
    // prepareToPlay then sets 48 kHz and blocks of up to 512 samples.
    void SetUp() override
    {
        home.WriteExampleConfiguration();
        processor = std::make_unique<QuilletAudioProcessor> (quillet::test::Reporter());
        processor->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        // Resetting here ends the processor before the message boxes are taken, so anything it
        // raises while shutting down is among them.
        processor.reset();
        TakeMessageBoxes();
    }

    std::vector<std::string> LogAfter (std::size_t mark)
    {
        const auto all = ReadLogMessages (processor->GetLogFile());
        return { all.begin() + (long) mark, all.end() };
    }

    // The mark is the number of log lines so far, to be passed to LogAfter later.
    std::size_t LogMark() { return ReadLogMessages (processor->GetLogFile()).size(); }

    ScopedHome home;
    std::unique_ptr<QuilletAudioProcessor> processor;
};

// The lines every block with MIDI starts with, up to its one warning; the first
// block after start also makes the easy handle.
void ExpectBlockFrame (const std::vector<std::string>& lines, int numEvents, bool firstBlock)
{
    // The first expected line carries the block's event count, for example numevents: 3 for a
    // three-event block.
    std::vector<std::string> expected { "ProcessMidiMessages with numevents: " + std::to_string (numEvents) };

    if (firstBlock)
        expected.push_back ("curl_easy_init()");

    expected.push_back ("WARNING ONLY DOING LAST IN BLOCK");

    // Only the leading lines are compared exactly. The warning must still appear just once in the
    // whole slice, and no cleanup line may appear while the processor lives.
    ASSERT_GE (lines.size(), expected.size());
    EXPECT_EQ (std::vector<std::string> (lines.begin(), lines.begin() + (long) expected.size()), expected);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "WARNING ONLY DOING LAST IN BLOCK"), 1);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "curl_easy_cleanup()"), 0);
}

// Copies each event's bytes and sample position, so two buffers can be compared by value in their
// iteration order.
std::vector<std::pair<std::vector<juce::uint8>, int>> EventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<std::pair<std::vector<juce::uint8>, int>> events;

    for (const auto m : buffer)
        events.push_back ({ { m.data, m.data + m.numBytes }, m.samplePosition });

    return events;
}
} // namespace

TEST_F (IntakeTest, ABlockWithoutMidiIsSilencedAndLeavesNoTrace)
{
    const auto mark = LogMark();
    // Both channels are filled with 0.5 so that clearing is visible: getMagnitude over samples 0
    // to 255 of all channels must read exactly zero.
    juce::AudioBuffer<float> audio (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.5f, 256);

    juce::MidiBuffer midi;
    processor->processBlock (audio, midi);

    EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f) << "the audio is cleared";
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (LogAfter (mark).empty()) << "no line is logged for a block without MIDI";
}

TEST_F (IntakeTest, EveryEventIsPassedBackInOrderAndOnlyTheLastIsHandled)
{
    juce::MidiBuffer midi;
    // Events at samples 0, 10 and 20. sent is copied before processBlock, so any change made in
    // place would show in the comparison.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 20);
    const auto sent = EventsOf (midi);

    const auto mark = LogMark();
    juce::AudioBuffer<float> audio (2, 64);
    processor->processBlock (audio, midi);

    EXPECT_EQ (EventsOf (midi), sent) << "bytes and sample positions come back unchanged and in order";

    ExpectBlockFrame (LogAfter (mark), 3, true);

    // All three reach the display, in order, stamped with their sample positions.
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return processor->GetMidiEventList().events.size() == 3; }));
    const auto& events = processor->GetMidiEventList().events;
    EXPECT_TRUE (events[0].isNoteOn());
    EXPECT_EQ (events[1].getControllerNumber(), 7);
    EXPECT_EQ (events[2].getControllerNumber(), 20);
    EXPECT_EQ (events[0].getTimeStamp(), 0.0);
    EXPECT_EQ (events[1].getTimeStamp(), 10.0);
    EXPECT_EQ (events[2].getTimeStamp(), 20.0);
}

TEST_F (IntakeTest, AOneEventBlockStillWritesTheWarning)
{
    const auto mark = LogMark();
    // Even a single-event block writes the warning, and as the first block it also creates the
    // handle.
    const auto handedBack = FeedBlock (*processor, { juce::MidiMessage::controllerEvent (1, 3, 5) });

    ExpectBlockFrame (LogAfter (mark), 1, true);
    EXPECT_EQ (handedBack.getNumEvents(), 1);
}

TEST_F (IntakeTest, TheEasyHandleIsMadeOnceAndReleasedWhenTheProcessorGoes)
{
    // The first block makes the handle, so the mark comes after it and the second block's frame
    // must show no second init.
    FeedBlock (*processor, { juce::MidiMessage::controllerEvent (1, 3, 5) });
    const auto mark = LogMark();
    FeedBlock (*processor, { juce::MidiMessage::controllerEvent (1, 3, 6), juce::MidiMessage::controllerEvent (1, 3, 7) });
    ExpectBlockFrame (LogAfter (mark), 2, false);

    // The path is taken before the reset, since the processor is gone afterwards. Cleanup must
    // then be logged exactly once, as the very last line.
    const auto logFile = processor->GetLogFile();
    processor.reset();

    const auto lines = ReadLogMessages (logFile);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "curl_easy_init()"), 1);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "curl_easy_cleanup()"), 1);
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.back(), "curl_easy_cleanup()");
}

// 16400 events are pushed but only 16383 come out, one short of the slot count. The rest are
// dropped, so the last pulled has time stamp 16382 and controller 16382 % 128 = 126.
TEST (MidiMessageFifo, HoldsAtMost16383AndHandsThemOverInOrderWithSamplePositionsAndOutcomes)
{
    using quillet::RequestOutcome;
    quillet::MidiMessageFifo fifo;
    juce::MidiBuffer midi;

    for (int i = 0; i < 16400; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 128, (i / 128) % 128), i);

    RequestOutcome none;
    fifo.push (midi, none);

    std::vector<juce::MidiMessage> pulled;
    std::vector<RequestOutcome> outcomes;
    fifo.pull (pulled, outcomes);
    ASSERT_EQ (pulled.size(), 16383u) << "one slot always stays free";
    EXPECT_EQ (pulled.front().getTimeStamp(), 0.0);
    EXPECT_EQ (pulled.back().getTimeStamp(), 16382.0);
    EXPECT_EQ (pulled.back().getControllerNumber(), 16382 % 128);

    // Room again after the reader: the next events are queued, across the wrap.
    juce::MidiBuffer next;
    next.addEvent (juce::MidiMessage::noteOn (2, 1, (juce::uint8) 1), 0);
    next.addEvent (juce::MidiMessage::noteOn (2, 2, (juce::uint8) 1), 0);
    // The outcome is given once for the whole block; the pull shows it on the block's last event
    // only, with the earlier event marked notLast.
    RequestOutcome posted { RequestOutcome::Kind::posted, 200, {}, "{\"mute\":1}", "PUT http://127.0.0.1:9/lights/1" };
    fifo.push (next, posted);
    pulled.clear();
    outcomes.clear();
    fifo.pull (pulled, outcomes);
    ASSERT_EQ (pulled.size(), 2u);
    ASSERT_EQ (outcomes.size(), 2u);
    EXPECT_EQ (pulled[0].getNoteNumber(), 1);
    EXPECT_EQ (pulled[1].getNoteNumber(), 2);
    EXPECT_EQ (pulled[1].getTimeStamp(), 0.0) << "time stamps are positions within their own block";
    EXPECT_EQ (outcomes[0].kind, RequestOutcome::Kind::notLast);
    EXPECT_TRUE (outcomes[0].innerRequest.empty()) << "a reused slot keeps no old text";
    EXPECT_EQ (outcomes[1].kind, RequestOutcome::Kind::posted) << "the block's last event carries the outcome";
    EXPECT_EQ (outcomes[1].httpStatus, 200);
    EXPECT_EQ (outcomes[1].innerRequest, "{\"mute\":1}");
    EXPECT_EQ (outcomes[1].target, "PUT http://127.0.0.1:9/lights/1");

    // A long message (system exclusive) keeps all its bytes.
    const juce::uint8 sysex[] = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7 };
    juce::MidiBuffer longOne;
    // Placed at sample 3; the check compares all 11 bytes, not just the size.
    longOne.addEvent (sysex, (int) sizeof (sysex), 3);
    fifo.push (longOne, none);
    pulled.clear();
    fifo.pull (pulled, outcomes);
    ASSERT_EQ (pulled.size(), 1u);
    EXPECT_EQ (pulled[0].getRawDataSize(), (int) sizeof (sysex));
    EXPECT_EQ (std::memcmp (pulled[0].getRawData(), sysex, sizeof (sysex)), 0);
}

// Regression: slots were refilled by move assignment, which in JUCE 7.0.5 drops
// the heap copy of a message longer than 8 bytes without freeing it. Under
// LeakSanitizer (make test) any leaked SysEx fails this test at exit.
TEST (MidiMessageFifo, ReusingSlotsThatHeldSysExLeaksNothing)
{
    quillet::MidiMessageFifo fifo;
    quillet::RequestOutcome none;
    const juce::uint8 sysex[] = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xF7 };
    juce::MidiBuffer midi;

    // 1000 SysEx of 13 bytes each, at sample positions 0 to 999.
    for (int i = 0; i < 1000; ++i)
        midi.addEvent (sysex, (int) sizeof (sysex), i);

    std::vector<juce::MidiMessage> pulled;
    std::vector<quillet::RequestOutcome> outcomes;

    // 40,000 SysEx through 16,384 slots: every slot is refilled twice or more,
    // alternating with short messages.
    for (int round = 0; round < 40; ++round)
    {
        fifo.push (midi, none);
        juce::MidiBuffer shortOnes;
        shortOnes.addEvent (juce::MidiMessage::controllerEvent (1, 7, round), 0);
        fifo.push (shortOnes, none);
        pulled.clear();
        outcomes.clear();
        fifo.pull (pulled, outcomes);
        // Each round pushes 1000 plus 1 events and pulls all of them, well under capacity, so
        // nothing is dropped and the first pulled is always the SysEx.
        ASSERT_EQ (pulled.size(), 1001u);
        EXPECT_EQ (pulled.front().getRawDataSize(), (int) sizeof (sysex));
        EXPECT_EQ (std::memcmp (pulled.front().getRawData(), sysex, sizeof (sysex)), 0);
    }
}

TEST_F (IntakeTest, AFullQueueDropsEventsFromTheDisplayOnlyAndTheTimerDrainsWhatFitted)
{
    juce::MidiBuffer midi;

    // The host still gets all 16400 events. The queue takes 16383, and the display keeps the
    // newest 1000 of those, so its times run from 16383 - 1000 = 15383 to 16382.
    for (int i = 0; i < 16400; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 3, i % 128), i);

    juce::AudioBuffer<float> audio (2, 64);
    processor->processBlock (audio, midi);
    EXPECT_EQ (midi.getNumEvents(), 16400) << "every event is passed on, queued or not";

    // The mark is taken after processBlock, so the timer's drain line is the one searched for.
    const auto mark = LogMark();
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return ! processor->GetMidiEventList().events.empty(); }));
    const auto lines = LogAfter (mark);
    EXPECT_NE (std::find (lines.begin(), lines.end(), "timerCallback - # messages: 16383"), lines.end());

    const auto& events = processor->GetMidiEventList().events;
    ASSERT_EQ (events.size(), 1000u);
    EXPECT_EQ (events.front().getTimeStamp(), 15383.0) << "the newest 1000 of those queued";
    EXPECT_EQ (events.back().getTimeStamp(), 16382.0);
}

// Regression: the processor rebuilt the block's events one by one, each placed by a
// search from the start: a block's cost grew with the square of its events.
TEST (Intake, ABurstIsHandedBackAsItCameQueuedUpToTheQueuesSizeAndOnlyItsLastPosted)
{
    // A standalone processor is built without the fixture. Its timer is stopped, so the queue is
    // drained only by the explicit timerCallback below. Posting is off, yet the listener still
    // receives the handled event's outcome.
    quillet::test::ScopedHome home;
    home.WriteExampleConfiguration ("http://127.0.0.1:9/api");
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.stopTimer();
    processor.SetPostingEnabled (false);
    std::vector<quillet::RequestOutcome> outcomes;
    processor.SetRequestListener ([&] (const quillet::RequestOutcome& outcome) { outcomes.push_back (outcome); });
    processor.prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;

    {
        // The writer lives in its own scope, so the block is finished before it is copied. It
        // holds 20001 events, all at sample 511, the last being controller 20 at 127.
        quillet::tools::MidiBlockWriter writer (midi);

        for (int i = 0; i < 20000; ++i)
            writer.Add (juce::MidiMessage::controllerEvent (1, 7, i % 128), 511);

        writer.Add (juce::MidiMessage::controllerEvent (1, 20, 127), 511);
    }
    const auto before = midi;

    juce::AudioBuffer<float> audio (2, 512);
    processor.processBlock (audio, midi);

    // Comparing the raw data checks every byte and the order in one step.
    EXPECT_EQ (midi.data, before.data) << "the host gets its events back as they came";
    ASSERT_EQ (outcomes.size(), 1u);
    // Only the last event, controller 20 at 127, gives an outcome, and its request is the channel
    // 0 mute.
    EXPECT_EQ (outcomes[0].innerRequest, "{\"mix/chan/0/matrix/mute\":1}");

    processor.timerCallback();
    const auto& list = processor.GetMidiEventList();
    ASSERT_FALSE (list.events.empty());
    // The queue filled with controller-7 events before the final controller-20 event came, so the
    // last one shown is controller 7.
    EXPECT_EQ (list.events.back().getControllerNumber(), 7) << "the queue held its 16383 and dropped the rest";

    const auto log = ReadLogMessages (processor.GetLogFile());
    // The count line reports all 20001 events, even though the queue kept fewer.
    EXPECT_NE (std::find (log.begin(), log.end(), "ProcessMidiMessages with numevents: 20001"), log.end());
}
