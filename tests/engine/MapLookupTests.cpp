/*
 * Tests how RequestEngine::FindMapAction matches a MIDI message against the map's rows. The
 * message's channel, type, controller number and value texts are compared with the cells. A dash
 * in Value matches any value, while a dash elsewhere matches only a dash. The first matching row
 * in table order is returned with its Action and all its cells. The tests also cover an engine
 * without a map, maps lacking a needed column, a header-only map and columns in any order.
 */
#include "helpers/EngineFixture.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace
{
// Which map row (by its Action) a message finds; "(none)" when none.
std::string Found (RequestEngine& engine, const char* bytes)
{
    // Starts as "(none)" because FindMapAction leaves the action untouched when no row matches, as
    // the "kept" check below shows.
    std::string action = "(none)";
    std::vector<std::string> row;
    engine.FindMapAction (MessageFromHex (bytes), action, row);
    return action;
}
} // namespace

TEST (MapLookup, MatchesExactTextsWithDashAsTheOnlyWildcardAndTheFirstRowWins)
{
    // Row order is part of the test. Vol64 and Vol100 precede VolAny, and on channel 3 the dash
    // row Any9 precedes Nine5 and Nine6, so those exact rows never win. LeadingZero's "01" is not
    // equal to the text "1".
    EngineFixture fixture (std::string (kMapHeader) + "1,Controller,7,64,Vol64,0,-\n"
                                                      "1,Controller,7,100,Vol100,0,-\n"
                                                      "1,Controller,7,-,VolAny,0,-\n"
                                                      "1,Controller,-,-,DashController,0,-\n"
                                                      "01,Controller,8,-,LeadingZero,0,-\n"
                                                      "10,Note on,-,C3,NoteC3,0,-\n"
                                                      "10,Note on,-,-,AnyNote,0,-\n"
                                                      "10,Note off,-,-,NoteOff,0,-\n"
                                                      "2,Controller,123,-,Ctl123,0,-\n"
                                                      "2,All notes off,123,-,AllNotesOff,0,-\n"
                                                      "0,Meta event,-,-,Meta,0,-\n"
                                                      "0,f8,-,-,Clock,0,-\n"
                                                      "1,Note on,20,-,NoteWithControllerCell,0,-\n"
                                                      "3,Controller,9,-,Any9,0,-\n"
                                                      "3,Controller,9,5,Nine5,0,-\n"
                                                      "3,Controller,9,-,Any9Again,0,-\n"
                                                      "3,Controller,9,6,Nine6,0,-\n",
                           kCommandHeader);
    auto& engine = fixture.engine;

    // For example, 0x64 = 100 picks Vol100, 0x40 = 64 picks Vol64, and any other value on
    // controller 7 falls to VolAny. Channels 2 and 16 have no controller-7 or note row.
    const std::pair<const char*, const char*> cases[] = {
        { "B0 07 64", "Vol100" },
        { "B0 07 40", "Vol64" },
        { "B0 07 05", "VolAny" },
        { "B0 08 05", "(none)" }, // "-" is no wildcard in Controller #
        { "B1 07 64", "(none)" }, // channel 2
        { "9F 3C 5A", "(none)" }, // channel 16
        { "99 3C 5A", "NoteC3" },
        { "99 3D 5A", "AnyNote" },
        { "99 3C 00", "NoteOff" },     // velocity 0 is a note off
        { "B1 7B 00", "AllNotesOff" }, // not the Controller row
        { "FF 2F 00", "Meta" },
        { "F8", "Clock" },
        { "90 14 7F", "(none)" }, // a note's controller text is "-"
        { "B2 09 05", "Any9" },   // a wildcard row before an exact one wins
        { "B2 09 06", "Any9" },
        { "B2 09 07", "Any9" },
    };

    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ (Found (engine, bytes), expected) << bytes;

    std::string action;
    std::vector<std::string> row;
    ASSERT_TRUE (engine.FindMapAction (MessageFromHex ("B0 07 64"), action, row));
    // The whole matching row comes back with its cells as written, including Param1 and Param2.
    EXPECT_EQ (row, (std::vector<std::string> { "1", "Controller", "7", "100", "Vol100", "0", "-" }));
}

TEST (MapLookup, WithoutAMapNothingMatchesAndAMissingColumnIsNamed)
{
    // A default-constructed engine has no map installed.
    RequestEngine empty;
    std::string action = "kept";
    std::vector<std::string> row;
    EXPECT_FALSE (empty.FindMapAction (MessageFromHex ("B0 14 7F"), action, row));
    EXPECT_EQ (action, "kept");

    // Each map lacks a needed column, and the first absent one is named. Header names are compared
    // exactly, so "action" does not count as Action.
    const std::pair<const char*, const char*> maps[] = {
        { "Channel,Controller #,Value,Action,Param1,Param2\n1,20,127,Mute,0,-\n", "Header not found: Type" },
        { "Type,Channel,Value,Action\n", "Header not found: Controller #" },
        { "Channel,Type,Controller #,Value,action\n", "Header not found: Action" },
        { "X\n", "Header not found: Channel" },
    };

    for (const auto& [map, error] : maps)
    {
        EngineFixture fixture (map, kCommandHeader);
        EXPECT_EQ (ErrorOf ([&] { fixture.engine.FindMapAction (MessageFromHex ("90 3C 64"), action, row); }), error) << map;
    }

    // A header-only map has columns but no rows: no match, no error.
    EngineFixture headerOnly (kMapHeader, kCommandHeader);
    EXPECT_FALSE (headerOnly.engine.FindMapAction (MessageFromHex ("B0 14 7F"), action, row));
}

TEST (MapLookup, ColumnsAreFoundByNameInAnyOrder)
{
    // The columns are shuffled and an extra one is added, yet the row still matches because
    // columns are found by header name.
    EngineFixture fixture ("Param2,Action,Value,Extra,Controller #,Type,Param1,Channel\n-,Mute,127,x,20,Controller,0,1\n",
                           kCommandHeader);
    EXPECT_EQ (Found (fixture.engine, "B0 14 7F"), "Mute");
}
