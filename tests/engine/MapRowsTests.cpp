#include "engine/MapRows.h"
#include "helpers/EngineFixture.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace
{
std::vector<juce::MidiMessage> Messages (std::initializer_list<const char*> hex)
{
    std::vector<juce::MidiMessage> messages;

    for (const auto* bytes : hex)
        messages.push_back (MessageFromHex (bytes));

    return messages;
}
} // namespace

TEST (MapRows, HoldTheLookupTextsOnceEachInTheMapsColumnOrder)
{
    const auto standard = StandardMidiMapHeader();
    const auto messages = Messages ({ "B0 14 7F", "B0 14 7F", "B0 14 05", "91 3C 64", "E2 00 40", "C0 05" });

    EXPECT_EQ (MakeMapRows (messages, standard, false),
               "1,Controller,20,127,,-,-\n"
               "1,Controller,20,5,,-,-\n"
               "2,Note on,-,C3,,-,-\n"
               "3,Pitch wheel,-,8192,,-,-\n"
               "1,Program change,-,5,,-,-\n");

    // Any value: the two moves of controller 20 become one row.
    EXPECT_EQ (MakeMapRows (messages, standard, true),
               "1,Controller,20,-,,-,-\n"
               "2,Note on,-,-,,-,-\n"
               "3,Pitch wheel,-,-,,-,-\n"
               "1,Program change,-,-,,-,-\n");

    // A map whose columns stand in another order, with one of its own.
    EXPECT_EQ (MakeMapRows (Messages ({ "B0 14 7F" }), { "Action", "Note", "Value", "Type", "Channel", "Controller #", "Param2", "Param1" }, false),
               ",,127,Controller,1,20,-,-\n");

    // No map, or one without the matched columns: the standard order.
    EXPECT_EQ (MakeMapRows (Messages ({ "B0 14 7F" }), {}, false), "1,Controller,20,127,,-,-\n");
    EXPECT_EQ (MakeMapRows (Messages ({ "B0 14 7F" }), { "A", "B" }, false), "1,Controller,20,127,,-,-\n");
    EXPECT_EQ (MakeMapRows ({}, standard, false), "");
}

// What is copied must be what the lookup matches: each row, given an Action and
// pasted into a map, finds its own message (and with any value, another value).
TEST (MapRows, PastedIntoTheMapTheyMatchTheirMessages)
{
    const auto messages = Messages ({ "B0 14 7F", "9F 3C 64", "80 3D 40", "95 3E 00", "E0 7F 7F", "C3 7F", "A0 3C 10", "D1 20", "B1 7B 00", "B2 78 00", "F8" });

    for (const auto anyValue : { false, true })
    {
        std::string map = kMapHeader;
        int n = 0;

        for (const auto& line : juce::StringArray::fromLines (MakeMapRows (messages, StandardMidiMapHeader(), anyValue)))
        {
            if (line.isEmpty())
                continue;

            // Name the Action, as the user does after pasting.
            const auto cells = juce::StringArray::fromTokens (line, ",", "");
            auto named = cells;
            named.set (4, "Action" + juce::String (n++));
            map += named.joinIntoString (",").toStdString() + "\n";
        }

        EngineFixture fixture (map, kCommandHeader);

        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            SCOPED_TRACE (messages[i].getDescription().toStdString() + (anyValue ? " (any value)" : ""));
            std::string action;
            std::vector<std::string> row;
            EXPECT_TRUE (fixture.engine.FindMapAction (messages[i], action, row));
            EXPECT_EQ (action, "Action" + std::to_string (i));
        }

        // Another value of the first control matches only the any-value row.
        std::string action;
        std::vector<std::string> row;
        EXPECT_EQ (fixture.engine.FindMapAction (MessageFromHex ("B0 14 10"), action, row), anyValue);
    }
}
