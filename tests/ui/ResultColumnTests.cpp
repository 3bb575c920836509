// The events table tells the truth: drawing it changes nothing, and each row shows
// what the posting path did with its event. Real processor, real editor, real
// HTTP on 127.0.0.1.

#include "app/WindowReporter.h"
#include "common/HttpSink.h"
#include "helpers/RawSocketServers.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"
#include "ui/QuilletAudioProcessorEditor.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;
using namespace quillet::tools;
using C = MidiTable::ColumnId;

namespace
{
const auto kMute = juce::MidiMessage::controllerEvent (1, 20, 127);
const auto kFader = juce::MidiMessage::controllerEvent (1, 7, 64);
const auto kUnmapped = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

class ResultColumnTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        TakeMessageBoxes();
    }

    void Start (const std::string& service, const std::string& extraMapRows = {}, const std::string& extraCommands = {})
    {
        home.WriteExampleConfiguration (service);
        home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + extraMapRows);
        home.WriteConfigFile ("Commands.csv", ExampleCommands() + extraCommands);
        processor = std::make_unique<QuilletAudioProcessor> (quillet::WindowReporter::Get());
        processor->prepareToPlay (48000.0, 256);
        OpenEditor();
        ASSERT_TRUE (TakeMessageBoxes().empty());
    }

    void OpenEditor()
    {
        editor.reset (dynamic_cast<QuilletAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    // One block, then the timer moves its events to the table.
    void Block (const std::vector<juce::MidiMessage>& messages)
    {
        const auto before = processor->GetMidiEventList().events.size();
        FeedBlock (*processor, messages);
        ASSERT_TRUE (RunMessageLoopUntil ([&] { return processor->GetMidiEventList().events.size() == before + messages.size(); }));
    }

    juce::String Cell (int row, int column) { return editor->GetMidiTable().GetCellText (row, column); }
    juce::Colour Colour (int row) { return editor->GetMidiTable().GetCellColour (row, C::resultColumn); }

    // Draws the whole table as the window would.
    void Repaint()
    {
        editor->setSize (1024, 400);
        editor->GetMidiTable().GetTableListBox().updateContent();
        editor->createComponentSnapshot (editor->getLocalBounds());
    }

    ScopedHome home;
    HttpSink server;
    std::unique_ptr<QuilletAudioProcessor> processor;
    std::unique_ptr<QuilletAudioProcessorEditor> editor;
};
} // namespace

// Regression: building a Request cell ran the Mute toggle's steps on the real state,
// so every repaint flipped what the next button press would send.
TEST_F (ResultColumnTest, RepaintingTheTableNeverChangesWhatTheNextPostSends)
{
    Start (server.Url ("/api"));
    Block ({ kMute });
    ASSERT_EQ (processor->GetRequestEngine().GetStateFlags()[0], 1) << "the post set the toggle";

    for (int i = 0; i < 5; ++i)
    {
        Repaint();
        EXPECT_EQ (Cell (0, C::requestColumn), "{\"mix/chan/0/matrix/mute\":1}") << "the row shows what was sent";
    }

    EXPECT_EQ (processor->GetRequestEngine().GetStateFlags()[0], 1) << "drawing changed the toggle";

    Block ({ kMute });
    const auto requests = server.Requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_NE (requests[1].body.find ("\"mix/chan/0/matrix/mute\":0"), std::string::npos) << requests[1].body;
    EXPECT_EQ (processor->GetRequestEngine().GetStateFlags()[0], 0);

    // A preview row (here: not the last of its block) shows what would be sent now,
    // and drawing it changes nothing either.
    Block ({ kMute, kUnmapped });
    Repaint();
    EXPECT_EQ (Cell (1, C::requestColumn), "{\"mix/chan/0/matrix/mute\":1}");
    EXPECT_EQ (processor->GetRequestEngine().GetStateFlags()[0], 0);
}

TEST_F (ResultColumnTest, OnlyTheLastEventOfABlockHasAPostResult)
{
    Start (server.Url ("/api"));
    Block ({ kFader, kUnmapped, kMute });

    // Row 0 is the newest: the block's last event.
    EXPECT_EQ (Cell (0, C::resultColumn), "200 OK");
    EXPECT_EQ (Colour (0), juce::Colours::limegreen);
    EXPECT_EQ (Cell (1, C::resultColumn), "") << "an event without a map row has no result";
    EXPECT_EQ (Cell (2, C::resultColumn), "not sent: not last in its block");
    EXPECT_TRUE (Colour (2).isTransparent()) << "the default colour";
    EXPECT_EQ (server.Requests().size(), 1u);
}

TEST_F (ResultColumnTest, EachOutcomeShowsItsTextAndColour)
{
    SilentServer silent;

    struct Case
    {
        const char* name;
        std::string service;
        const char* result;
        juce::Colour colour; // transparent: the default
    };

    const Case cases[] = {
        { "200", server.Url ("/api"), "200 OK", juce::Colours::limegreen },
        { "404", server.Url ("/status/404"), "404 Not Found", juce::Colours::red },
        { "503", server.Url ("/status/503"), "503 Service Unavailable", juce::Colours::red },
        { "never answers", "http://127.0.0.1:" + std::to_string (silent.Port()) + "/api", "Timeout was reached", juce::Colours::red },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Start (c.service);
        Block ({ kMute });
        EXPECT_EQ (Cell (0, C::resultColumn), c.result);
        EXPECT_EQ (Colour (0), c.colour);
        EXPECT_EQ (Cell (0, C::requestColumn), "{\"mix/chan/0/matrix/mute\":1}") << "the request that was sent";
        TearDown();
    }
}

TEST_F (ResultColumnTest, ADryRunAndAnExpansionErrorAreShownAsSuch)
{
    Start (server.Url ("/api"), "1,Controller,21,-,Broken,0,-\n", "Broken,{0},5=Increment\n");

    processor->SetPostingEnabled (false);
    Block ({ kMute });
    EXPECT_EQ (Cell (0, C::resultColumn), "dry run");
    EXPECT_EQ (Cell (0, C::requestColumn), "{\"mix/chan/0/matrix/mute\":1}") << "the request the dry run built";
    Block ({ kMute });
    EXPECT_EQ (Cell (0, C::requestColumn), "{\"mix/chan/0/matrix/mute\":0}");
    EXPECT_EQ (Cell (1, C::requestColumn), "{\"mix/chan/0/matrix/mute\":1}") << "each row keeps its own";
    EXPECT_TRUE (Colour (0).isTransparent());
    EXPECT_TRUE (server.Requests().empty());

    processor->SetPostingEnabled (true);
    Block ({ juce::MidiMessage::controllerEvent (1, 21, 1) });
    EXPECT_EQ (Cell (0, C::resultColumn), "Error: Command transform step \"5=Increment\" reads item 5, but there are only 2 items");
    EXPECT_EQ (Colour (0), juce::Colours::red);
}

TEST_F (ResultColumnTest, ResultsStayWhenTheEditorIsReopenedAndClearEmptiesThem)
{
    Start (server.Url ("/status/404"));
    Block ({ kFader, kMute });
    editor.reset();
    OpenEditor();

    EXPECT_EQ (Cell (0, C::resultColumn), "404 Not Found");
    EXPECT_EQ (Cell (1, C::resultColumn), "not sent: not last in its block");

    editor->GetClearButton().triggerClick();
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return editor->GetMidiTable().getNumRows() == 0; }));
    EXPECT_TRUE (processor->GetMidiEventList().outcomes.empty());

    Block ({ kUnmapped });
    EXPECT_EQ (Cell (0, C::resultColumn), "") << "no outcome of the cleared rows is left over";
}

TEST (MidiEventList, TheNewestThousandKeepTheirOwnOutcomes)
{
    MidiEventList list;

    // Events added without outcomes (as a test or a host might) stay aligned too.
    list.events.push_back (juce::MidiMessage::controllerEvent (1, 3, 0));

    std::vector<juce::MidiMessage> drained;
    std::vector<RequestOutcome> outcomes;

    for (int i = 1; i <= 1500; ++i)
    {
        drained.push_back (juce::MidiMessage::controllerEvent (1, 3, i % 128));
        outcomes.push_back ({ RequestOutcome::Kind::posted, i, {}, std::to_string (i), {} });
    }

    list.Append (drained, outcomes);
    ASSERT_EQ (list.events.size(), MidiEventList::kMaxEvents);
    ASSERT_EQ (list.outcomes.size(), MidiEventList::kMaxEvents);

    for (std::size_t i = 0; i < list.events.size(); ++i)
    {
        const auto number = (int) i + 501;
        EXPECT_EQ (list.events[i].getControllerValue(), number % 128);
        EXPECT_EQ (list.OutcomeAt (i).httpStatus, number) << "entry " << i;
    }

    EXPECT_EQ (list.OutcomeAt (5000).kind, RequestOutcome::Kind::none);
}

TEST (ResultText, StatusesHaveTheirReasonAndEveryKindItsText)
{
    using K = RequestOutcome::Kind;

    const std::tuple<RequestOutcome, bool, const char*> cases[] = {
        { { K::posted, 200, {}, {}, {} }, false, "200 OK" },
        { { K::posted, 204, {}, {}, {} }, false, "204 No Content" },
        { { K::posted, 299, {}, {}, {} }, false, "299" },
        { { K::failed, 404, {}, {}, {} }, false, "404 Not Found" },
        { { K::failed, 0, "Couldn't connect to server", {}, {} }, false, "Couldn't connect to server" },
        { { K::dryRun, 0, {}, "x", {} }, false, "dry run" },
        { { K::expansionFailed, 0, "bad step", {}, {} }, false, "Error: bad step" },
        { { K::notLast, 0, {}, {}, {} }, true, "not sent: not last in its block" },
        { { K::notLast, 0, {}, {}, {} }, false, "" },
        { { K::none, 0, {}, {}, {} }, false, "" },
    };

    for (const auto& [outcome, wouldRequest, text] : cases)
        EXPECT_EQ (GetResultText (outcome, wouldRequest), text);
}

TEST_F (ResultColumnTest, ARequestOfItsOwnShowsItsMethodAndUrlAndItsResult)
{
    Start (server.Url ("/api"));
    home.WriteConfigFile ("Commands.csv", "Command,Request,Transform,Method,Url,ContentType\n"
                                          "Boundary,{},-,-,-,-\n"
                                          "Mute,{{\"on\":{0}}},0=Negate,PUT,/lights/{1},application/json\n"
                                          "Fader,-,0=Increment,GET,http://u:secret@127.0.0.1:9/level?v={0},-\n");
    ASSERT_TRUE (processor->ReloadConfiguration()) << processor->GetLastConfigurationError();

    Block ({ kFader, kMute });
    EXPECT_EQ (Cell (0, C::requestColumn).toStdString(), "PUT " + server.Url ("/lights/0") + " {\"on\":0}") << "what was sent";
    EXPECT_EQ (Cell (0, C::resultColumn), "200 OK");
    EXPECT_EQ (Cell (1, C::requestColumn), "GET http://u:***@127.0.0.1:9/level?v=65") << "what would be sent, password masked";
    ASSERT_EQ (server.Requests().size(), 1u);
    EXPECT_EQ (server.Requests()[0].method, "PUT");
}
