#include "engine/MidiText.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST (MidiText, EveryKindOfMessageGetsItsExactTexts)
{
    struct Case
    {
        const char* bytes;
        const char* channel;
        const char* type;
        const char* controller;
        const char* value;
        const char* description;
    };

    const Case cases[] = {
        { "90 3C 64", "1", "Note on", "-", "C3", "Note on (C3) Velocity 100" },
        { "80 3C 40", "1", "Note off", "-", "C3", "Note off (C3) Velocity 64" },
        { "91 3C 00", "2", "Note off", "-", "C3", "Note off (C3) Velocity 0" },
        { "9F 00 7F", "16", "Note on", "-", "C-2", "Note on (C-2) Velocity 127" },
        { "90 3B 01", "1", "Note on", "-", "B2", "Note on (B2) Velocity 1" },
        { "90 7F 01", "1", "Note on", "-", "G8", "Note on (G8) Velocity 1" },
        { "90 80 64", "1", "Note on", "-", "", "Note on () Velocity 100" },
        { "B0 07 64", "1", "Controller", "7", "100", "Controller Volume (coarse) (100)" },
        { "B0 03 05", "1", "Controller", "3", "5", "Controller 3 (5)" },
        { "B0 14 7F", "1", "Controller", "20", "127", "Controller 20 (127)" },
        { "B0 7B 00", "1", "All notes off", "123", "0", "All notes off All Notes Off (0)" },
        { "B0 78 00", "1", "All sound off", "120", "0", "All sound off All Sound Off (0)" },
        { "C0 05", "1", "Program change", "-", "5", "Program change (5)" },
        { "E0 00 40", "1", "Pitch wheel", "-", "8192", "Pitch wheel (8192)" },
        { "E0 7F 7F", "1", "Pitch wheel", "-", "16383", "Pitch wheel (16383)" },
        { "A0 3C 1E", "1", "Aftertouch", "-", "C3: 30", "Aftertouch (C3: 30)" },
        { "D0 1E", "1", "Channel pressure", "-", "30", "Channel pressure (30)" },
        { "FF 2F 00", "0", "Meta event", "-", "", "Meta event ()" },
        { "F0 7E 7F 06 01 F7", "0", "f0 7e 7f 06 01 f7", "-", "", "f0 7e 7f 06 01 f7 ()" },
        { "F8", "0", "f8", "-", "", "f8 ()" },
    };

    for (const auto& c : cases)
    {
        const auto message = test::MessageFromHex (c.bytes);
        SCOPED_TRACE (c.bytes);
        EXPECT_EQ (GetMidiChannelText (message), c.channel);
        EXPECT_EQ (GetMidiTypeText (message), c.type);
        EXPECT_EQ (GetMidiControllerNumberText (message), c.controller);
        EXPECT_EQ (GetMidiValueText (message), c.value);
        EXPECT_EQ (GetMidiDescriptionText (message), c.description);
    }
}

TEST (MidiText, NoteNamesUseSharpsAndMiddleCIsC3)
{
    const std::pair<int, const char*> names[] = {
        { 0, "C-2" },
        { 1, "C#-2" },
        { 59, "B2" },
        { 60, "C3" },
        { 61, "C#3" },
        { 127, "G8" },
        { 128, "" },
    };

    for (const auto& [note, name] : names)
        EXPECT_EQ (GetNoteNameText (note), name) << "note " << note;
}
