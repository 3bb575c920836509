// The live workflow with the real editor: the configuration follows its files on
// disk, and events of the table are copied as MIDI map rows.

#include "app/WindowReporter.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"
#include "ui/QuilletAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace quillet;
using namespace quillet::test;

namespace
{
// Refused at once: blocks post and fail without waiting.
const char* const kGood = "http://127.0.0.1:9/good";
const char* const kNew = "http://127.0.0.1:9/new";

class LiveWorkflowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.WriteExampleConfiguration (kGood);
        processor = std::make_unique<QuilletAudioProcessor> (quillet::WindowReporter::Get());

        // The test ticks the timer itself: two ticks are one look at the files.
        processor->stopTimer();
        processor->prepareToPlay (48000.0, 256);
        editor.reset (dynamic_cast<QuilletAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (TakeMessageBoxes().empty());
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        TakeMessageBoxes();
    }

    // Processes a block for each message and lets the timer show them.
    void Feed (std::initializer_list<const char*> messages)
    {
        for (const auto* bytes : messages)
            FeedBlock (*processor, { MessageFromHex (bytes) });

        processor->timerCallback();
    }

    void Poll()
    {
        processor->timerCallback();
        processor->timerCallback();
    }

    // Writes the file in one go as most editors do, or as a new file renamed over
    // the old one as others do.
    void Save (const std::string& name, const std::string& text, bool byRename)
    {
        if (! byRename)
        {
            home.WriteConfigFile (name, text);
            return;
        }

        const auto temporary = home.WriteConfigFile (name + ".saving", text);
        ASSERT_EQ (std::rename (temporary.c_str(), (home.ConfigFolder() + "/" + name).c_str()), 0);
    }

    std::vector<std::string> LogSince (std::size_t mark)
    {
        const auto all = ReadLogMessages (processor->GetLogFile());
        return { all.begin() + (long) std::min (mark, all.size()), all.end() };
    }

    std::size_t LogMark() { return ReadLogMessages (processor->GetLogFile()).size(); }

    ScopedHome home;
    std::unique_ptr<QuilletAudioProcessor> processor;
    std::unique_ptr<QuilletAudioProcessorEditor> editor;
};

} // namespace

TEST_F (LiveWorkflowTest, EachFileChangedOnDiskIsReloadedOnceItIsStill)
{
    struct Case
    {
        std::string file;
        std::string text;
        std::function<bool (QuilletAudioProcessor&)> applied;
    };

    const Case cases[] = {
        { "DC.csv", "Service," + std::string (kNew) + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n",
          [] (QuilletAudioProcessor& p) { return p.GetRequestEngine().GetServiceUrl() == kNew; } },
        { "MidiMap.csv", ExampleMidiMap() + "1,Controller,30,-,Mute,0,-\n",
          [] (QuilletAudioProcessor& p) { return p.GetRequestEngine().GetMidiMapRowCount() == 4; } },
        { "Commands.csv", ExampleCommands() + "Solo,{{\"solo\":{0}}},0=Negate\n",
          [] (QuilletAudioProcessor& p) { return p.GetRequestEngine().GetCommandRowCount() == 5; } },
    };

    for (const auto byRename : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.file + (byRename ? " saved by rename" : " saved in place"));
            home.WriteExampleConfiguration (kGood);
            ASSERT_TRUE (processor->ReloadConfiguration());
            TakeMessageBoxes();
            Poll();
            const auto mark = LogMark();

            Save (c.file, c.text, byRename);
            Poll(); // seen changed
            EXPECT_FALSE (c.applied (*processor)) << "a file is read once it has stayed the same for a poll";
            Poll(); // still the same: read

            EXPECT_TRUE (c.applied (*processor));
            const auto lines = LogSince (mark);
            ASSERT_GE (lines.size(), 2u);
            EXPECT_EQ (lines[0], "Configuration changed on disk: " + home.ConfigFolder() + "/" + c.file);
            EXPECT_EQ (lines[1], "Load All... ");
            EXPECT_EQ (lines.back(), "LoadAll return true... ");
            EXPECT_TRUE (TakeMessageBoxes().empty()) << "a good reload shows no box";

            const auto summary = processor->GetStatusText();
            EXPECT_TRUE (summary.contains ("\nLoaded: " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d "))) << summary;

            // Nothing more happens while the files stay as they are.
            const auto after = LogMark();
            Poll();
            Poll();
            EXPECT_EQ (LogMark(), after);
        }
    }
}

TEST_F (LiveWorkflowTest, ARequestFileIsWatchedLikeTheOtherFiles)
{
    home.WriteConfigFile ("Commands.csv", "Command,Request,Transform,RequestFile\nBoundary,{},-,-\nMute,,0=Increment,mute.txt\n");
    home.WriteConfigFile ("mute.txt", "first {0}");
    ASSERT_TRUE (processor->ReloadConfiguration());
    Poll();

    const auto request = [this] {
        std::string action, inner, body;
        processor->GetRequestEngine().PreviewRequest (MessageFromHex ("B0 14 7F"), action, inner, body);
        return inner;
    };

    EXPECT_EQ (request(), "first 128");
    home.WriteConfigFile ("mute.txt", "second,\nline {0}");
    Poll();
    Poll();
    EXPECT_EQ (request(), "second,\nline 128") << "saving the body file reloads it";

    // A body file that goes away is a Configuration Error; the last good request stays.
    juce::File (home.ConfigFolder() + "/mute.txt").deleteFile();
    Poll();
    Poll();
    const auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].problem, home.ConfigFolder() + "/Commands.csv:3: Request file does not exist at: " + home.ConfigFolder() + "/mute.txt");
    EXPECT_EQ (request(), "second,\nline 128");
}

TEST_F (LiveWorkflowTest, ABrokenChangeShowsOneBoxAndKeepsTheLastGoodConfiguration)
{
    const auto loadedAt = processor->GetLastLoadTime().formatted ("%H:%M:%S").toStdString();
    const auto instruction = "\r\n\r\nThe configuration loaded at " + loadedAt + " stays in force. Save the fixed file and Quillet loads it.";
    const auto mapFault = home.ConfigFolder()
                          + "/MidiMap.csv:2: All rows must contain the same number of columns 7. Row 1 does not.  (Note row number excludes commented rows).";

    home.WriteConfigFile ("MidiMap.csv", "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,127,Mu,te,0,-\n");
    home.WriteConfigFile ("DC.csv", "Service," + std::string (kNew) + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");

    for (int i = 0; i < 5; ++i)
        Poll();

    // Saved again while the box is open: still the one box.
    home.WriteConfigFile ("MidiMap.csv", "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,127,Mu,te,0,-\n");
    Poll();
    Poll();

    auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u) << "one box for the problem, however often the files are looked at or saved";
    EXPECT_EQ (boxes[0].title, "Configuration Error");
    EXPECT_EQ (boxes[0].message, "Invalid MIDI Map file.  Please check and try again.\r\n" + mapFault + instruction)
        << "the problem's own line, then where and why, then what is true now";

    auto& engine = processor->GetRequestEngine();
    EXPECT_EQ (engine.GetMidiMapRowCount(), 3) << "the last good map stays in force";
    EXPECT_EQ (engine.GetServiceUrl(), kGood) << "and so does its URL";
    const auto summary = processor->GetStatusText().toStdString();
    EXPECT_NE (summary.find (std::string ("Service URL: ") + kGood), std::string::npos) << "the summary shows what is in force";
    EXPECT_NE (summary.find (": Invalid MIDI Map file.  Please check and try again. " + mapFault
                             + " \xe2\x80\x94 running the configuration loaded at " + loadedAt + "\n"),
               std::string::npos)
        << "and, after the box is gone, what is wrong on disk: " << summary;

    // Another problem while a box is open replaces it: the user never sees a stale box.
    home.WriteConfigFile ("MidiMap.csv", "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,127,Mute,0,-,x\n");
    Poll();
    Poll();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // its box is on screen
    home.WriteConfigFile ("Commands.csv", "Command,Request\n");
    Poll();
    Poll();
    boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u) << "the newer problem's box replaces the older one";
    EXPECT_EQ (boxes[0].problem, "Now row found with a value of Boundary in column named: Command");

    // Fixed: read again, without a box, and the summary no longer speaks of a failure.
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap());
    home.WriteConfigFile ("Commands.csv", ExampleCommands());
    Poll();
    Poll();
    EXPECT_TRUE (TakeMessageBoxes().empty());
    EXPECT_EQ (engine.GetServiceUrl(), kNew);
    EXPECT_EQ (engine.GetMidiMapRowCount(), 3);
    EXPECT_FALSE (processor->GetStatusText().contains ("Last load failed"));
}

TEST_F (LiveWorkflowTest, AFileStillBeingWrittenIsNotReadHalfWay)
{
    const auto whole = ExampleMidiMap() + "1,Controller,30,-,Mute,0,-\n";

    home.WriteConfigFile ("MidiMap.csv", whole.substr (0, whole.size() - 12)); // a row cut short
    Poll();
    home.WriteConfigFile ("MidiMap.csv", whole);
    Poll();
    Poll();

    EXPECT_TRUE (TakeMessageBoxes().empty());
    EXPECT_EQ (processor->GetRequestEngine().GetMidiMapRowCount(), 4);
}

TEST_F (LiveWorkflowTest, ReloadAllStillReloadsOnDemand)
{
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + "1,Controller,30,-,Mute,0,-\n");
    editor->GetReloadAllButton().triggerClick();
    const auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].message, "All Reloaded!");
    EXPECT_EQ (processor->GetRequestEngine().GetMidiMapRowCount(), 4);

    // The change was read by hand: the files are not read again for it.
    const auto mark = LogMark();
    Poll();
    Poll();
    EXPECT_EQ (LogMark(), mark);
}

TEST_F (LiveWorkflowTest, SelectedEventsAreCopiedAsMapRows)
{
    auto& table = editor->GetMidiTable();
    auto& list = table.GetTableListBox();

    Feed ({ "B0 14 7F", "90 3C 64", "B0 14 7F", "B0 14 05" });
    ASSERT_EQ (table.getNumRows(), 4);

    EXPECT_FALSE (editor->GetCopyMapRowsButton().isEnabled()) << "nothing selected, nothing to copy";

    // Rows, newest first: 0 = B0 14 05, 1 = B0 14 7F, 2 = 90 3C 64, 3 = B0 14 7F.
    list.selectRowsBasedOnModifierKeys (1, {}, false);                                  // click
    list.selectRowsBasedOnModifierKeys (3, juce::ModifierKeys::shiftModifier, false);   // shift-click: 1 to 3
    list.selectRowsBasedOnModifierKeys (0, juce::ModifierKeys::commandModifier, false); // ctrl-click adds 0
    list.selectRowsBasedOnModifierKeys (2, juce::ModifierKeys::commandModifier, false); // ctrl-click removes 2
    EXPECT_EQ (list.getNumSelectedRows(), 3);
    EXPECT_TRUE (editor->GetCopyMapRowsButton().isEnabled());

    // A click is delivered by the message loop.
    const auto click = [] (juce::Button& button) {
        juce::SystemClipboard::copyTextToClipboard ("(before)");
        button.triggerClick();
        RunMessageLoopUntil ([] { return juce::SystemClipboard::getTextFromClipboard() != "(before)"; });
        return juce::SystemClipboard::getTextFromClipboard();
    };

    EXPECT_EQ (click (editor->GetCopyMapRowsButton()), "1,Controller,20,5,,-,-\n1,Controller,20,127,,-,-\n")
        << "the duplicate row is copied once";
    EXPECT_EQ (click (editor->GetCopyAnyValueButton()), "1,Controller,20,-,,-,-\n");

    // The keys: the list leaves Ctrl+C to the table.
    const juce::KeyPress copy ('c', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress copyAnyValue ('C', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    EXPECT_FALSE (list.keyPressed (copy));
    juce::SystemClipboard::copyTextToClipboard ("(before)");
    EXPECT_TRUE (table.keyPressed (copy));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "1,Controller,20,5,,-,-\n1,Controller,20,127,,-,-\n");
    EXPECT_TRUE (table.keyPressed (copyAnyValue));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "1,Controller,20,-,,-,-\n");
}

TEST_F (LiveWorkflowTest, TheSelectionStaysOnItsEventsAndChangesNothingShownOrSent)
{
    auto& table = editor->GetMidiTable();
    auto& list = table.GetTableListBox();
    Feed ({ "90 3C 64", "B0 14 7F" });
    ASSERT_EQ (table.getNumRows(), 2);

    const auto cells = [&] {
        std::vector<juce::String> texts;
        for (int row = 0; row < table.getNumRows(); ++row)
            for (int column = MidiTable::channelColumn; column <= MidiTable::resultColumn; ++column)
                texts.push_back (table.GetCellText (row, column));
        return texts;
    };

    const auto before = cells();
    const auto flags = processor->GetRequestEngine().GetStateFlags();
    list.selectRowsBasedOnModifierKeys (0, {}, false); // the Mute move
    processor->GetMidiEventList().onChanged();
    EXPECT_EQ (cells(), before);
    EXPECT_EQ (processor->GetRequestEngine().GetStateFlags(), flags);

    // Two more events arrive: the selection moves down with its event.
    Feed ({ "B0 07 40", "B0 07 41" });
    ASSERT_EQ (table.getNumRows(), 4);
    EXPECT_EQ (list.getSelectedRows().size(), 1);
    EXPECT_EQ (list.getSelectedRow(), 2);
    EXPECT_EQ (table.GetSelectedMapRows (false), "1,Controller,20,127,,-,-\n");

    // Cleared, the selection goes with the events.
    editor->GetClearButton().triggerClick();
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return table.getNumRows() == 0; }));
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_FALSE (editor->GetCopyMapRowsButton().isEnabled());
}
