#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"
#include "ui/QuilletAudioProcessorEditor.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace
{
class EditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        TakeMessageBoxes();
    }

    void Start (bool writeConfiguration = true)
    {
        if (writeConfiguration)
            home.WriteExampleConfiguration();

        processor = std::make_unique<QuilletAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
        editor.reset (dynamic_cast<QuilletAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    // Feeds one block per message and lets the timer move them to the list.
    void Feed (std::initializer_list<juce::MidiMessage> messages)
    {
        const auto before = processor->GetMidiEventList().events.size();

        for (const auto& m : messages)
            FeedBlock (*processor, { m });

        ASSERT_TRUE (RunMessageLoopUntil ([&] { return processor->GetMidiEventList().events.size() == before + messages.size(); }));
    }

    juce::String Cell (int row, int column)
    {
        std::unique_ptr<juce::Component> cell (editor->GetMidiTable().refreshComponentForCell (row, column, false, nullptr));
        auto* label = dynamic_cast<juce::Label*> (cell.get());
        return label != nullptr ? label->getText() : juce::String ("(no label)");
    }

    ScopedHome home;
    std::unique_ptr<QuilletAudioProcessor> processor;
    std::unique_ptr<QuilletAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorTest, TheLayoutFollowsTheWindowSize)
{
    Start();
    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_TRUE (editor->isResizable());

    struct Case
    {
        int width, height;
        juce::Rectangle<int> reload, table, clear, toggle, copy, copyAnyValue;
    };

    const Case cases[] = {
        { 1024, 400, { 20, 20, 100, 50 }, { 0, 140, 1024, 210 }, { 20, 350, 100, 50 }, { 140, 350, 200, 50 }, { 360, 350, 150, 50 }, { 530, 350, 200, 50 } },
        { 800, 150, { 20, 20, 100, 50 }, { 0, 140, 800, 0 }, { 20, 140, 100, 50 }, { 140, 140, 200, 50 }, { 360, 140, 150, 50 }, { 530, 140, 200, 50 } },
        { 800, 100, { 20, 20, 100, 50 }, { 0, 100, 800, 0 }, { 20, 100, 100, 50 }, { 140, 100, 200, 50 }, { 360, 100, 150, 50 }, { 530, 100, 200, 50 } },
    };

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (editor->GetReloadAllButton().getBounds(), c.reload);
        EXPECT_EQ (editor->GetMidiTable().getBounds(), c.table);
        EXPECT_EQ (editor->GetClearButton().getBounds(), c.clear);
        EXPECT_EQ (editor->GetShowMidiEventsButton().getBounds(), c.toggle);
        EXPECT_EQ (editor->GetCopyMapRowsButton().getBounds(), c.copy);
        EXPECT_EQ (editor->GetCopyAnyValueButton().getBounds(), c.copyAnyValue);
        EXPECT_EQ (editor->GetMidiTable().GetTableListBox().getBounds(), c.table.withZeroOrigin());
    }

    // Narrow windows still paint: the summary gets no width, the support line
    // starts left of the edge.
    for (const auto width : { 139, 60, 1 })
    {
        editor->setSize (width, 400);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (image.getWidth(), width);
    }

    EXPECT_EQ (editor->GetReloadAllButton().getButtonText(), "Reload All");
    EXPECT_EQ (editor->GetClearButton().getButtonText(), "Clear");
    EXPECT_EQ (editor->GetShowMidiEventsButton().getButtonText(), "Show MIDI Events");
    EXPECT_EQ (editor->GetCopyMapRowsButton().getButtonText(), "Copy map rows");
    EXPECT_EQ (editor->GetCopyAnyValueButton().getButtonText(), "Copy rows, any value");
    EXPECT_EQ (QuilletAudioProcessorEditor::GetSupportText(), "Contact support@marrowick.com for support/updates!");
}

// The summary with the time of the last successful load, local and to the
// second ("2026-12-13 20:15:02"), replaced by "(time)".
std::string WithoutLoadTime (const juce::String& summary)
{
    const auto text = summary.toStdString();
    const auto at = text.rfind ("Loaded: ");
    const auto time = at == std::string::npos ? std::string() : text.substr (at + 8, 19);
    const juce::String pattern = "####-##-## ##:##:##";

    for (int i = 0; i < pattern.length(); ++i)
        if (i >= (int) time.size() || (pattern[i] == '#' ? ! juce::CharacterFunctions::isDigit (time[(std::size_t) i]) : time[(std::size_t) i] != pattern[i]))
            return text + " (no load time)";

    return text.substr (0, at + 8) + "(time)" + text.substr (at + 8 + 19);
}

TEST_F (EditorTest, TheSummaryNamesTheFilesTheirCountsAndTheMaskedUrl)
{
    // Without DC.csv nothing has been read, and the failed load is said.
    Start (false);
    const auto dc = home.Documents() + "/Marrowick/Quillet/DC.csv";
    const auto without = processor->GetStatusText().toStdString();
    const auto failed = "Version: 10030\nConfig: " + dc + "\nCommands:  (0)\nMap:  (0)\nService URL: \nLoaded: never\nLast load failed at ";
    EXPECT_EQ (without.substr (0, failed.size()), failed);
    EXPECT_EQ (without.substr (failed.size() + 8), ": Device config file does not exist at: " + dc + "\n") << "HH:MM:SS, then the reason";
    editor.reset();
    processor.reset();
    TakeMessageBoxes();

    // A bare map name is shown alone, a map elsewhere with its path; the URL's
    // password is masked.
    const auto folder = home.ConfigFolder();
    const auto elsewhere = home.Home() + "/maps/map.csv";
    WriteFile (elsewhere, ExampleMidiMap());
    home.WriteConfigFile ("Commands.csv", ExampleCommands());
    home.WriteDeviceConfig ("http://desk:pw@10.0.0.5/api", elsewhere, "Commands.csv");
    Start (false);
    EXPECT_EQ (WithoutLoadTime (processor->GetStatusText()),
               "Version: 10030\nConfig: " + dc + "\nCommands: Commands.csv (4)\nMap: " + elsewhere
                   + " (3)\nService URL: http://desk:***@10.0.0.5/api\nLoaded: (time)\n");
    editor.reset();
    processor.reset();

    // A path that holds the prefix twice loses only the first.
    const auto twice = folder + folder + "/map.csv";
    WriteFile (twice, ExampleMidiMap());
    home.WriteDeviceConfig ("http://h/api", twice, "Commands.csv");
    Start (false);
    EXPECT_EQ (WithoutLoadTime (processor->GetStatusText()),
               "Version: 10030\nConfig: " + dc + "\nCommands: Commands.csv (4)\nMap: " + folder.substr (1) + "/map.csv (3)\nService URL: http://h/api\nLoaded: (time)\n");
}

TEST_F (EditorTest, TheTableShowsNewestFirstWithActionAndRequest)
{
    home.WriteExampleConfiguration();
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + "1,Controller,21,-,_SetVarA,4,-\n1,Controller,22,-,NoSuchCommand,0,-\n");
    Start (false);

    EXPECT_EQ (editor->GetMidiTable().getNumRows(), 0);
    EXPECT_TRUE (editor->GetShowMidiEventsButton().getToggleState());

    Feed ({ juce::MidiMessage::controllerEvent (1, 20, 127), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
            juce::MidiMessage::controllerEvent (1, 21, 1), juce::MidiMessage::controllerEvent (1, 22, 1) });
    ASSERT_EQ (editor->GetMidiTable().getNumRows(), 4);

    using C = MidiTable::ColumnId;
    struct Row
    {
        int row;
        const char* channel;
        const char* description;
        const char* type;
        const char* controller;
        const char* value;
        const char* action;
        const char* request;
    };

    const Row rows[] = {
        { 0, "1", "Controller 22 (1)", "Controller", "22", "1", "NoSuchCommand", "-" },
        { 1, "1", "Controller 21 (1)", "Controller", "21", "1", "_SetVarA", "" },
        { 2, "1", "Note on (C3) Velocity 100", "Note on", "-", "C3", "(None assigned)", "-" },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.row);
        EXPECT_EQ (Cell (r.row, C::channelColumn), r.channel);
        EXPECT_EQ (Cell (r.row, C::descriptionColumn), r.description);
        EXPECT_EQ (Cell (r.row, C::typeColumn), r.type);
        EXPECT_EQ (Cell (r.row, C::controllerColumn), r.controller);
        EXPECT_EQ (Cell (r.row, C::valueColumn), r.value);
        EXPECT_EQ (Cell (r.row, C::actionColumn), r.action);
        EXPECT_EQ (Cell (r.row, C::requestColumn), r.request);
    }

    // Building a cell is a preview: the Mute toggle shows the same request however
    // often it is drawn.
    EXPECT_EQ (Cell (3, C::actionColumn), "Mute");
    const auto first = Cell (3, C::requestColumn);
    EXPECT_TRUE (first.startsWith ("{\"mix/chan/0/matrix/mute\":"));
    EXPECT_EQ (Cell (3, C::requestColumn), first);
    EXPECT_EQ (Cell (3, 99), "");

    // Header: eight columns by id, minimum width 30, and a column can be hidden.
    auto& header = editor->GetMidiTable().GetTableListBox().getHeader();
    EXPECT_EQ (header.getNumColumns (true), 8);
    EXPECT_EQ (header.getColumnName (C::requestColumn), "Request");
    EXPECT_EQ (header.getColumnName (C::resultColumn), "Result");
    EXPECT_EQ (header.getColumnWidth (C::descriptionColumn), 200);
    EXPECT_EQ (header.getColumnWidth (C::resultColumn), 160);
    header.setColumnVisible (C::descriptionColumn, false);
    EXPECT_EQ (header.getNumColumns (true), 7);
    EXPECT_EQ (Cell (2, C::typeColumn), "Note on") << "cells follow their column ids";
    header.setColumnWidth (C::actionColumn, 5);
    EXPECT_EQ (header.getColumnWidth (C::actionColumn), 30);
}

TEST_F (EditorTest, AnEngineErrorShowsInTheCellAndTheApplicationGoesOn)
{
    home.WriteExampleConfiguration();
    home.WriteConfigFile ("Commands.csv", ExampleCommands() + "Broken,{9},0=Negate\n");
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + "1,Controller,23,-,Broken,0,-\n");
    Start (false);
    Feed ({ juce::MidiMessage::controllerEvent (1, 23, 1) });
    EXPECT_EQ (Cell (0, MidiTable::requestColumn), "Error: argument not found");
    EXPECT_EQ (Cell (0, MidiTable::actionColumn), "Broken");
}

TEST_F (EditorTest, ThousandRowsClearAndANewEditorShowTheProcessorsList)
{
    Start();

    for (int i = 0; i < 1000; ++i)
        processor->GetMidiEventList().events.push_back (juce::MidiMessage::controllerEvent (1, 3, i % 128));

    processor->GetMidiEventList().onChanged();
    EXPECT_EQ (editor->GetMidiTable().getNumRows(), 1000);
    EXPECT_EQ (Cell (0, MidiTable::valueColumn), juce::String (999 % 128)) << "row 0 is the newest";
    EXPECT_EQ (Cell (999, MidiTable::valueColumn), "0") << "the last row is the oldest";

    int changes = 0;
    const auto tableCallback = processor->GetMidiEventList().onChanged;
    processor->GetMidiEventList().onChanged = [&] { ++changes; tableCallback(); };
    editor->GetClearButton().triggerClick();
    RunMessageLoopUntil ([&] { return changes > 0; });
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (editor->GetMidiTable().getNumRows(), 0);

    editor->GetClearButton().triggerClick();
    RunMessageLoopUntil ([&] { return changes > 1; });
    EXPECT_EQ (changes, 2) << "Clear on an empty list still calls back";

    // Switching the toggle off: new messages never appear, also after it is on again.
    editor->GetShowMidiEventsButton().triggerClick();
    RunMessageLoopUntil ([&] { return ! processor->GetShowMidiEvents(); });
    EXPECT_FALSE (processor->GetShowMidiEvents());

    // A new editor shows the current list and the toggle's state, and the old
    // one's table left no callback behind.
    editor.reset();
    EXPECT_FALSE ((bool) processor->GetMidiEventList().onChanged);
    processor->GetMidiEventList().events.push_back (juce::MidiMessage::controllerEvent (1, 3, 7));
    editor.reset (dynamic_cast<QuilletAudioProcessorEditor*> (processor->createEditor()));
    EXPECT_FALSE (editor->GetShowMidiEventsButton().getToggleState());
    EXPECT_EQ (editor->GetMidiTable().getNumRows(), 1);

    // After this editor closes, a tick that appends messages calls nothing.
    editor.reset();
    processor->SetShowMidiEvents (true);
    Feed ({ juce::MidiMessage::controllerEvent (1, 3, 1) });
    EXPECT_EQ (processor->GetMidiEventList().events.size(), 2u);
}

TEST_F (EditorTest, ReloadAllConfirmsAGoodLoadAndReportsABadOne)
{
    Start();
    editor->GetReloadAllButton().triggerClick();
    auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Reloading All");
    EXPECT_EQ (boxes[0].message, "All Reloaded!");

    // The reader rejects the file: the error reaches the user as a configuration
    // error, and the application goes on.
    home.WriteConfigFile ("DC.csv", "MapFile,MidiMap.csv\n");
    editor->GetReloadAllButton().triggerClick();
    boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Configuration Error");
    EXPECT_TRUE (juce::String (boxes[0].message).startsWith ("Key not found: Service\r\n\r\nIMPORTANT: "));

    // A failure that LoadAll reports itself: its own box only.
    home.WriteExampleConfiguration();
    home.WriteConfigFile ("MidiMap.csv", "A,A\n");
    editor->GetReloadAllButton().triggerClick();
    boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Configuration Error");
    EXPECT_TRUE (juce::String (boxes[0].message).startsWith ("Invalid MIDI Map file."));
}
