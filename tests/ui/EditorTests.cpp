#include "app/WindowReporter.h"
#include "helpers/RawSocketServers.h"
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

        processor = std::make_unique<QuilletAudioProcessor> (quillet::WindowReporter::Get());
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

// Regression: at small sizes the support line ran over the summary, the summary's
// last lines were cut by the table and a button went off the edge; columns did
// not stretch when the window grew.
TEST_F (EditorTest, EverythingFitsAtEverySizeDownToTheSmallest)
{
    Start();
    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 420);
    EXPECT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), QuilletAudioProcessorEditor::kMinWidth);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), QuilletAudioProcessorEditor::kMinHeight);

    for (const auto& size : { juce::Point<int> (QuilletAudioProcessorEditor::kMinWidth, QuilletAudioProcessorEditor::kMinHeight),
                              juce::Point<int> (1024, 420), juce::Point<int> (1600, 900) })
    {
        editor->setSize (size.x, size.y);
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        const auto bounds = editor->getLocalBounds();
        const auto& table = editor->GetMidiTable();

        juce::Component* const buttons[] = { &editor->GetReloadAllButton(), &editor->GetClearButton(), &editor->GetShowMidiEventsButton(),
                                             &editor->GetCopyMapRowsButton(), &editor->GetCopyAnyValueButton(), &editor->GetSendAgainButton() };

        for (auto* button : buttons)
        {
            EXPECT_TRUE (bounds.contains (button->getBounds())) << button->getName() << " is in the window";
            EXPECT_FALSE (button->getBounds().intersects (table.getBounds())) << "no button covers the table";

            for (auto* other : buttons)
                EXPECT_TRUE (other == button || ! button->getBounds().intersects (other->getBounds())) << "buttons never overlap";
        }

        // The summary's lines all fit above the table.
        const auto lines = juce::StringArray::fromLines (processor->GetStatusText().trimEnd()).size();
        EXPECT_GE (table.getY(), 10 + lines * 20);
        EXPECT_EQ (table.getWidth(), size.x);
        EXPECT_EQ (table.getBottom(), size.y - 50);

        // The columns fill the table's width: no horizontal scrollbar over an empty table.
        auto& list = const_cast<MidiTable&> (table).GetTableListBox();
        EXPECT_LE (list.getHeader().getColumnPosition (list.getHeader().getNumColumns (true) - 1).getRight(), list.getVisibleContentWidth());
        EXPECT_FALSE (list.getHorizontalScrollBar().isVisible());
    }

    // Regression: a line the summary gained after the window was drawn (the MIDI
    // inputs, known once the window app gives them) went under the table, because
    // drawing took the new text without laying the window out for it.
    editor->setSize (1024, 420);
    QuilletAudioProcessor::SetMidiInputsProvider ([] { return juce::StringArray(); });
    editor->createComponentSnapshot (editor->getLocalBounds());
    const auto lines = juce::StringArray::fromLines (processor->GetStatusText().trimEnd()).size();
    EXPECT_TRUE (RunMessageLoopUntil ([&] { return editor->GetMidiTable().getY() >= 10 + lines * 20; }, 3000))
        << "table at " << editor->GetMidiTable().getY() << " under " << lines << " lines";
    QuilletAudioProcessor::SetMidiInputsProvider ({});

    // Narrower than the smallest size (a host may do it): it still paints.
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
    const auto failed = "Version: 1.0.0 (10030)\nConfig: " + dc + "\nCommands:  (0)\nMap:  (0)\nService URL: \nLoaded: never\nLast load failed at ";
    EXPECT_EQ (without.substr (0, failed.size()), failed);
    EXPECT_EQ (without.substr (failed.size() + 8), ": Device config file does not exist at: " + dc + " \xe2\x80\x94 nothing is loaded\n")
        << "HH:MM:SS, then the reason";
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
               "Version: 1.0.0 (10030)\nConfig: " + dc + "\nCommands: Commands.csv (4)\nMap: " + elsewhere
                   + " (3)\nService URL: http://desk:***@10.0.0.5/api\nLoaded: (time)\n");
    editor.reset();
    processor.reset();

    // A path that holds the prefix twice loses only the first.
    const auto twice = folder + folder + "/map.csv";
    WriteFile (twice, ExampleMidiMap());
    home.WriteDeviceConfig ("http://h/api", twice, "Commands.csv");
    Start (false);
    EXPECT_EQ (WithoutLoadTime (processor->GetStatusText()),
               "Version: 1.0.0 (10030)\nConfig: " + dc + "\nCommands: Commands.csv (4)\nMap: " + folder.substr (1) + "/map.csv (3)\nService URL: http://h/api\nLoaded: (time)\n");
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

    // Header: nine columns by id, the time first, minimum width 30, stretched to
    // the table's width, and a column can be hidden.
    auto& header = editor->GetMidiTable().GetTableListBox().getHeader();
    EXPECT_EQ (header.getNumColumns (true), 9);
    EXPECT_EQ (header.getColumnIdOfIndex (0, true), C::timeColumn);
    EXPECT_EQ (header.getColumnName (C::timeColumn), "Time");
    EXPECT_EQ (header.getColumnName (C::requestColumn), "Request");
    EXPECT_EQ (header.getColumnName (C::resultColumn), "Result");
    EXPECT_GT (header.getColumnWidth (C::requestColumn), header.getColumnWidth (C::descriptionColumn)) << "the request has the most room";
    header.setColumnVisible (C::descriptionColumn, false);
    EXPECT_EQ (header.getNumColumns (true), 8);
    EXPECT_EQ (Cell (2, C::typeColumn), "Note on") << "cells follow their column ids";
    header.setColumnWidth (C::actionColumn, 5);
    EXPECT_EQ (header.getColumnWidth (C::actionColumn), 30);
}

// Regression: nothing said when an event came, nothing said why the table stayed
// empty, and a device could be tried only from the controller.
TEST_F (EditorTest, TheWindowSaysWhenEventsCameWhatItHearsAndSendsARowAgain)
{
    RecordingServer server;
    home.WriteExampleConfiguration ("http://127.0.0.1:" + std::to_string (server.Port()) + "/api");
    Start (false);

    const auto before = juce::Time::currentTimeMillis();
    Feed ({ juce::MidiMessage::controllerEvent (1, 20, 127) });
    const auto after = juce::Time::currentTimeMillis();
    ASSERT_EQ (server.Requests().size(), 1u);
    EXPECT_EQ (Cell (0, MidiTable::resultColumn), "200 OK");

    // HH:MM:SS.mmm of its arrival.
    const auto time = Cell (0, MidiTable::timeColumn);
    bool inTime = false;

    for (auto ms = before; ms <= after + 1 && ! inTime; ++ms)
        inTime = time == GetArrivalText (ms);

    EXPECT_TRUE (inTime) << time;
    EXPECT_EQ (GetArrivalText (juce::Time (2026, 11, 13, 9, 5, 7, 42).toMilliseconds()), "09:05:07.042");

    // Send again: only with a selection, and the tooltip says why.
    auto& sendAgain = editor->GetSendAgainButton();
    EXPECT_FALSE (sendAgain.isEnabled());
    EXPECT_TRUE (sendAgain.getTooltip().startsWith ("Select rows of the table first")) << sendAgain.getTooltip();
    editor->GetMidiTable().GetTableListBox().selectRow (0);
    EXPECT_TRUE (sendAgain.isEnabled());
    sendAgain.triggerClick();
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return editor->GetMidiTable().getNumRows() == 2; }));
    ASSERT_EQ (server.Requests().size(), 2u) << "the row's request went again";
    EXPECT_EQ (Cell (0, MidiTable::descriptionColumn), Cell (1, MidiTable::descriptionColumn));
    EXPECT_EQ (Cell (0, MidiTable::resultColumn), "200 OK") << "its outcome is a new row";

    // Which MIDI inputs are enabled, as the window's host says.
    juce::StringArray inputs;
    processor->SetMidiInputsProvider ([&] { return inputs; });
    EXPECT_TRUE (processor->GetStatusText().contains ("\nMIDI inputs: none enabled \xe2\x80\x94 Options \xe2\x86\x92 Audio/MIDI Settings...\n"))
        << processor->GetStatusText();
    inputs = { "USB MIDI Controller", "Launch Pad" };
    EXPECT_TRUE (processor->GetStatusText().contains ("\nMIDI inputs: USB MIDI Controller, Launch Pad\n")) << processor->GetStatusText();
    QuilletAudioProcessor::SetMidiInputsProvider ({});
    EXPECT_FALSE (processor->GetStatusText().contains ("MIDI inputs:")) << "without a window app, no such line";
}

// Regression: at first start nothing but a hidden box said where DC.csv belongs.
TEST_F (EditorTest, CreateExampleConfigurationFillsTheFolderAndLoadsIt)
{
    Start (false);
    TakeMessageBoxes();
    auto& create = editor->GetCreateExampleButton();
    EXPECT_TRUE (create.isVisible()) << "offered while DC.csv is missing";
    EXPECT_EQ (create.getButtonText(), "Create example configuration");

    // A file of the user's already there stays as it is.
    const auto map = home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + "1,Controller,99,-,Mute,0,-\n");
    create.triggerClick();
    EXPECT_TRUE (TakeMessageBoxes().empty());

    const juce::File examples (QUILLET_EXAMPLES_DIR);
    EXPECT_EQ (juce::File (map).loadFileAsString().toStdString(), ExampleMidiMap() + "1,Controller,99,-,Mute,0,-\n");

    for (const auto* name : { "DC.csv", "Commands.csv" })
        EXPECT_EQ (juce::File (home.ConfigFolder()).getChildFile (name).loadFileAsString(), examples.getChildFile (name).loadFileAsString()) << name;

    EXPECT_TRUE (processor->IsConfigurationLoaded());
    EXPECT_EQ (processor->GetRequestEngine().GetMidiMapRowCount(), 4);
    EXPECT_FALSE (processor->GetStatusText().contains ("Last load failed"));
    EXPECT_FALSE (create.isVisible());

    // Into an empty folder: the three example files, byte for byte.
    juce::File (home.ConfigFolder()).deleteRecursively();
    editor.reset();
    processor.reset();
    Start (false);
    TakeMessageBoxes();
    editor->GetCreateExampleButton().triggerClick();
    EXPECT_TRUE (RunMessageLoopUntil ([&] { return processor->IsConfigurationLoaded(); }));

    for (const auto* name : { "DC.csv", "MidiMap.csv", "Commands.csv" })
        EXPECT_EQ (juce::File (home.ConfigFolder()).getChildFile (name).loadFileAsString(), examples.getChildFile (name).loadFileAsString()) << name;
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
    const auto loadedAt = processor->GetLastLoadTime().formatted ("%H:%M:%S").toStdString();
    EXPECT_EQ (boxes[0].message, "Key not found: Service\r\n\r\nThe configuration loaded at " + loadedAt
                                     + " stays in force. Save the fixed file and Quillet loads it.");

    // A failure that LoadAll reports itself: its own box only.
    home.WriteExampleConfiguration();
    home.WriteConfigFile ("MidiMap.csv", "A,A\n");
    editor->GetReloadAllButton().triggerClick();
    boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Configuration Error");
    EXPECT_TRUE (juce::String (boxes[0].message).startsWith ("Invalid MIDI Map file."));
}
