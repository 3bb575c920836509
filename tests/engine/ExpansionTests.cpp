/*
 * Exercises RequestEngine's path from a MIDI message to a request body. BuildRequest finds the map
 * row for the message and runs the command named by its Action. That command's Transform steps
 * rework the items, its Request text is formatted with {fmt} into the inner request, and the
 * Boundary wraps that inner text into the body. Each test builds its own EngineFixture from map
 * text, command text and an optional Boundary, then drives BuildRequest or FormatRequest directly.
 * The cases cover toggled state, unmatched and internal actions, how items are made, width and
 * size bounds, Boundary wrapping, missing columns and agreement with fmt::vformat.
 */
#include "helpers/EngineFixture.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace quillet;
using namespace quillet::test;

namespace
{
// A multipart form part whose {} marks where the inner request goes; the mute test shows the {}
// replaced by the inner JSON.
const std::string kBoundary = "------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{}\r\n------WebKitFormBoundary";

// Each text output starts as "(unset)" so a test can tell which outputs BuildRequest wrote and
// which it left alone.
struct Expansion
{
    bool result = false;
    std::string action = "(unset)", inner = "(unset)", body = "(unset)";
};

// Runs BuildRequest on a message given as hex bytes and collects its return value together with
// the three outputs.
Expansion Expand (RequestEngine& engine, const char* bytes)
{
    Expansion e;
    e.result = engine.BuildRequest (MessageFromHex (bytes), e.action, e.inner, e.body);
    return e;
}

// One map row: channel 1, controller 20, value exactly 127 runs Mute, with Param1 0 and Param2
// "-".
const std::string kExampleMap = std::string (kMapHeader) + "1,Controller,20,127,Mute,0,-\n";
// The doubled braces are literal braces in {fmt}. Item 1 is Param1 and item 2 is made by GetState
// from state slot 0. Negate turns 0 into 1 and 1 into 0, and SetState stores the result, so each
// press flips the stored flag.
const std::string kExampleCommands = std::string (kCommandHeader)
                                     + "Mute,{{\"mix/chan/{1}/matrix/mute\":{2}}},2=GetState(0);2=Negate;2=SetState(0)\n";
} // namespace

TEST (Expansion, TheMuteExampleTogglesAndIsWrappedInTheBoundaryBody)
{
    EngineFixture fixture (kExampleMap, kExampleCommands, kBoundary);

    // B0 14 7F is a controller message on channel 1 for controller 0x14 = 20 with value 0x7F =
    // 127, which matches the example row exactly.
    const auto first = Expand (fixture.engine, "B0 14 7F");
    EXPECT_TRUE (first.result);
    EXPECT_EQ (first.action, "Mute");
    EXPECT_EQ (first.inner, "{\"mix/chan/0/matrix/mute\":1}");
    EXPECT_EQ (first.body, "------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n"
                           "{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary");
    // State slot 0 now holds 1; the identical second message reads it back and negates it to 0.
    EXPECT_EQ (fixture.Flags()[0], 1);

    const auto second = Expand (fixture.engine, "B0 14 7F");
    EXPECT_EQ (second.inner, "{\"mix/chan/0/matrix/mute\":0}");
    EXPECT_EQ (fixture.Flags()[0], 0);
}

TEST (Expansion, UnmatchedAndUnknownActionsGiveFalseAndLeaveTheOutputsAlone)
{
    // The added row maps controller 21 with any value to a command that the command table does not
    // contain.
    EngineFixture fixture (kExampleMap + "1,Controller,21,-,NoSuchCommand,0,-\n", kExampleCommands, kBoundary);

    // Value 0x7E = 126 misses the row that asks for exactly 127, so no output is written.
    const auto unmatched = Expand (fixture.engine, "B0 14 7E");
    EXPECT_FALSE (unmatched.result);
    EXPECT_EQ (unmatched.action, "(unset)");
    EXPECT_EQ (unmatched.inner, "(unset)");
    EXPECT_EQ (unmatched.body, "(unset)");

    // The row is found, so the action is written. No command has that name, so the result is false
    // and the request outputs stay as passed.
    const auto unknown = Expand (fixture.engine, "B0 15 01");
    EXPECT_FALSE (unknown.result);
    EXPECT_EQ (unknown.action, "NoSuchCommand");
    EXPECT_EQ (unknown.inner, "(unset)");
}

TEST (Expansion, InternalActionsRunWithoutARequest)
{
    // _SetVarA stores Param1 in VarA. A Param1 that is not a number stores -1, and _Anything is
    // accepted without effect. Add reads VarA back through its AddVarA step.
    EngineFixture fixture (std::string (kMapHeader) + "1,Controller,1,-,_SetVarA,10,-\n1,Controller,2,-,_SetVarA,x,-\n"
                                                      "1,Controller,3,-,_Anything,5,-\n1,Controller,4,-,Add,0,-\n",
                           std::string (kCommandHeader) + "Add,{0},0=AddVarA\n", kBoundary);

    auto e = Expand (fixture.engine, "B0 01 00");
    EXPECT_TRUE (e.result);
    EXPECT_EQ (fixture.VarA(), 10);
    EXPECT_EQ (e.inner, "(unset)") << "internal actions leave the request as the caller passed it";
    EXPECT_EQ (e.body, "(unset)");

    // Value 5 is item 0. AddVarA adds VarA's 10 to it, and the Request {0} gives "15".
    EXPECT_EQ (Expand (fixture.engine, "B0 04 05").inner, "15") << "AddVarA after _SetVarA 10";

    EXPECT_TRUE (Expand (fixture.engine, "B0 02 00").result);
    EXPECT_EQ (fixture.VarA(), -1) << "a Param1 that is no number gives -1";

    // The unknown underscore action still returns true, yet neither VarA nor the state flags
    // change.
    const auto flagsBefore = fixture.Flags();
    EXPECT_TRUE (Expand (fixture.engine, "B0 03 00").result);
    EXPECT_EQ (fixture.VarA(), -1);
    EXPECT_EQ (fixture.Flags(), flagsBefore);
}

TEST (Expansion, ItemsAreTheMessageValueAndParam1)
{
    // Item 0 is the message's value text read as a number, and item 1 is Param1 read as a number.
    // "7abc" and " 7" both give 7, while "-" and an empty cell give -1.
    EngineFixture fixture (std::string (kMapHeader) + "1,Note on,-,-,Show,7abc,-\n1,Controller,9,-,Show, 7,-\n"
                                                      "1,Controller,10,-,Show,-,-\n1,Pitch wheel,-,-,Show,,-\n",
                           std::string (kCommandHeader) + "Show,{0}|{1},2=GetState(0)\n");

    const std::pair<const char*, const char*> cases[] = {
        { "90 3C 64", "-1|7" }, // a note's value text is a note name
        { "B0 09 41", "65|7" },
        { "B0 0A 41", "65|-1" },
        { "E0 00 40", "8192|-1" },
    };

    for (const auto& [bytes, inner] : cases)
        EXPECT_EQ (Expand (fixture.engine, bytes).inner, inner) << bytes;
}

TEST (Expansion, RequestTextsAreFormattedWithTwoOrThreeItems)
{
    // No map rows and no Boundary, so FormatRequest is called directly, with items passed as
    // string arguments.
    EngineFixture fixture (kMapHeader, kCommandHeader);

    struct Case
    {
        const char* request;
        std::vector<std::string> items;
        const char* inner;
        const char* error;
    };

    // Every width and precision is capped at 4096. {{ and }} are literal braces, so "{{0:99999}}"
    // holds no field and passes. With four items, "x{0}" leaves the inner text empty and raises no
    // error. {fmt} refuses a '{' fill by itself before any width check.
    const Case cases[] = {
        { "chan {1} value {0}", { "64", "3" }, "chan 3 value 64", "(no error)" },
        { "{{{0}}}", { "5", "3" }, "{5}", "(no error)" },
        { "{} {} {}", { "a", "b", "c" }, "a b c", "(no error)" },
        { "{0:>4}|{1:.1}", { "5", "37" }, "   5|3", "(no error)" },
        { "{2}", { "5", "3" }, "", "argument not found" },
        { "{", { "5", "3" }, "", "invalid format string" },
        { "x{0}", { "1", "2", "3", "4" }, "", "(no error)" },
        { "{0:4097}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:2147483647}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:.99999999999}", { "5", "3" }, "", "number is too big" }, // {fmt} refuses it first
        { "{{0:99999}}", { "5", "3" }, "{0:99999}", "(no error)" },
        { "{0:4096}", { "5", "3" }, nullptr, "(no error)" },
        // Regression: a '}' as fill character hid the width from the bound. The
        // bound follows {fmt}'s own reading of the field, fill and all.
        { "{0:}>5000}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:}<5000}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:}^4097}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{:}>5000}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:}>.5000}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:}>1000000}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:{>5000}", { "5", "3" }, "", "invalid fill character '{'" },
        { "{0:\xC3\xA9>5000}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:0>.4097}", { "5", "3" }, "", "width or precision above 4096 in a format field" },
        { "{0:}>4}", { "5", "3" }, "}}}5", "(no error)" },
        { "{0:\xC3\xA9^3}", { "5", "3" }, "\xC3\xA9"
                                          "5"
                                          "\xC3\xA9",
          "(no error)" },
    };

    for (const auto& c : cases)
    {
        std::string inner, body;
        SCOPED_TRACE (c.request);
        // Each case's error text is compared first; the inner output is then checked even when an
        // error was expected.
        EXPECT_EQ (ErrorOf ([&] { fixture.engine.FormatRequest (c.request, c.items, inner, body); }), c.error);

        // A null expected inner marks the 4096-wide field whose output is too long to spell; only
        // its length is checked.
        if (c.inner != nullptr)
            EXPECT_EQ (inner, c.inner);
        else
            EXPECT_EQ (inner.size(), 4096u);
    }
}

// A command row's steps and Request text are read once, when the tables are
// installed; running it must give what running the same texts afresh gives: the
// same items, texts, errors and state, also for a step that cannot be read.
TEST (Expansion, ACommandRowRunsAsItsTextsRunAfresh)
{
    struct Case
    {
        const char* request;
        const char* transform;
        const char* boundary;
    };

    // The cases include steps that cannot be read, such as an empty step, a non-numeric index, a
    // non-numeric state slot and an unknown transform, and a Boundary over the width bound. Errors
    // must therefore agree as well as outputs.
    const Case cases[] = {
        { "chan {1} value {0}", "0=Increment", "" },
        { "{0:>4}|{1:.1}", "1=Decrement", "" },
        { "{0:4097}", "0=Negate", "" },
        { "{", "0=Negate", "" },
        { "{2}", "2=GetState(4)", "<{0:>12}>" },
        { "{{\"a\":{2}}}", "2=GetState(4);2=Negate;2=SetState(4)", "--{}--" },
        { "{0}", "0=SetState(7);;0=Negate", "" },
        { "{0}", "0=Increment;x=Negate", "" },
        { "{0}", "0=SetState(120)", "" },
        { "{0}", "0=GetState(ab)", "" },
        { "{0}", "0=MidiControllerValueTransform(1 2 3)", "" },
        { "{0}|{1}", "0=AddVarA;1=Unknown", "{0:}>5000}" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.request) + " / " + c.transform + " / " + c.boundary);
        const auto commands = std::string (kCommandHeader) + "Run," + c.request + "," + c.transform + "\n";
        // The map row supplies Param1 3, and B0 14 40 carries value 0x40 = 64. The installed items
        // are therefore 64 and 3, the same ones the afresh engine is handed.
        EngineFixture installed (std::string (kMapHeader) + "1,Controller,20,-,Run,3,-\n", commands, c.boundary);
        EngineFixture afresh (kMapHeader, kCommandHeader, c.boundary);

        for (int round = 0; round < 2; ++round) // the second round sees the first one's state
        {
            std::string action, inner = "(unset)", body = "(unset)";
            const auto error = ErrorOf ([&] { installed.engine.BuildRequest (MessageFromHex ("B0 14 40"), action, inner, body); });

            std::vector<std::string> items { "64", "3" };
            std::string freshInner = "(unset)", freshBody = "(unset)";
            const auto freshError = ErrorOf ([&] {
                // The afresh engine parses the same Transform and Request texts on each call
                // instead of at install time.
                afresh.engine.ApplyTransforms (c.transform, items);
                afresh.engine.FormatRequest (c.request, items, freshInner, freshBody);
            });

            EXPECT_EQ (error, freshError) << "round " << round;
            EXPECT_EQ (inner, freshInner) << "round " << round;
            EXPECT_EQ (body, freshBody) << "round " << round;
            EXPECT_EQ (installed.Flags(), afresh.Flags()) << "round " << round;
        }
    }
}

// Regression: a legal Request of many wide fields built bodies of many megabytes.
TEST (Expansion, ARequestOrBodyAboveTheBoundIsRefusedWithBothSizes)
{
    std::string wide;

    // Each {0:4096} field pads to 4096 bytes, so 300 of them make 300 × 4096 = 1228800 bytes,
    // above 1048576.
    for (int i = 0; i < 300; ++i)
        wide += "{0:4096}";

    EngineFixture fixture (kMapHeader, kCommandHeader, "<{}>");
    std::string inner = "before", body = "before";
    EXPECT_EQ (ErrorOf ([&] { fixture.engine.FormatRequest (wide, { "5", "3" }, inner, body); }),
               "the request would be 1228800 bytes, above the bound of 1048576 bytes");
    EXPECT_EQ (inner, "before") << "nothing of the refused text is kept";

    // The Boundary can double the request past the bound.
    EngineFixture doubling (kMapHeader, kCommandHeader, "{0}{0}");
    // 150 fields give 614400 bytes, which is within the bound; the Boundary {0}{0} doubles them to
    // 1228800, so only the body is refused.
    EXPECT_EQ (ErrorOf ([&] { doubling.engine.FormatRequest (wide.substr (0, 8 * 150), { "5", "3" }, inner, body); }),
               "the request body would be 1228800 bytes, above the bound of 1048576 bytes");

    // Exactly at the bound is allowed.
    EngineFixture exact (kMapHeader, kCommandHeader, "");
    // 256 fields give 256 × 4096 = 1048576 bytes, and the empty Boundary leaves the body the same
    // size as the inner request.
    const auto atBound = wide.substr (0, 8 * 256);
    EXPECT_EQ (ErrorOf ([&] { exact.engine.FormatRequest (atBound, { "5", "3" }, inner, body); }), "(no error)");
    EXPECT_EQ (body.size(), kMaxRequestBytes);
}

TEST (Expansion, TheBoundaryWrapsTheInnerRequestOrIsLeftOutWhenEmpty)
{
    EngineFixture withBoundary (kMapHeader, kCommandHeader, "<{}>");
    EngineFixture without (kMapHeader, kCommandHeader, "");
    // The Boundary is formatted with only the inner request as its argument, so {1} names an
    // argument that is not there.
    EngineFixture badBoundary (kMapHeader, kCommandHeader, "{1}");

    std::string inner, body;
    // Four items give an empty inner request, yet the Boundary still wraps it.
    withBoundary.engine.FormatRequest ("x{0}", { "1", "2", "3", "4" }, inner, body);
    EXPECT_EQ (inner, "");
    EXPECT_EQ (body, "<>") << "four items: empty inner request, still wrapped";

    inner.clear();
    without.engine.FormatRequest ("v{0}", { "1", "2" }, inner, body);
    EXPECT_EQ (body, "v1");

    inner.clear();
    body.clear();
    EXPECT_EQ (ErrorOf ([&] { badBoundary.engine.FormatRequest ("v{0}", { "1", "2" }, inner, body); }), "argument not found");
    EXPECT_EQ (inner, "v1") << "the inner request is already set when only the wrapping fails";
}

TEST (Expansion, MissingColumnsAreNamedAndTheFirstCommandOfANameRuns)
{
    struct Case
    {
        std::string map;
        std::string commands;
        const char* error;
    };

    // A missing column is named by its header text. A command row with more cells than the header
    // makes the command table unreadable.
    const Case cases[] = {
        { "Channel,Type,Controller #,Value,Action,Param1\n1,Controller,20,127,Mute,0\n", kExampleCommands, "Header not found: Param2" },
        { "Channel,Type,Controller #,Value,Action,Param2\n1,Controller,20,127,Mute,0\n", kExampleCommands, "Header not found: Param1" },
        { kExampleMap, "Command,Request\nMute,x\n", "Header not found: Transform" },
        { kExampleMap, "Request,Transform\nx,0=Negate\n", "Header not found: Command" },
        { kExampleMap, "", "Header not found: Command" },
        { kExampleMap, "Command,Request,Transform\nMute,x,,\n", "Command transform data is invalid" },
    };

    for (const auto& c : cases)
    {
        EngineFixture fixture (c.map, c.commands);
        std::string action, inner, body;
        EXPECT_EQ (ErrorOf ([&] { fixture.engine.BuildRequest (MessageFromHex ("B0 14 7F"), action, inner, body); }), c.error)
            << c.map << " / " << c.commands;
        EXPECT_EQ (action, "Mute") << "the action is set once the row is found";
    }

    // Two commands share the name Mute; the earlier row is the one run.
    EngineFixture twice (kExampleMap, std::string (kCommandHeader) + "Mute,first,0=Negate\nMute,second,0=Negate\n");
    EXPECT_EQ (Expand (twice.engine, "B0 14 7F").inner, "first");

    // The Boundary row is an ordinary row to a map entry that names it.
    EngineFixture boundaryRow (std::string (kMapHeader) + "1,Controller,20,127,Boundary,0,-\n",
                               std::string (kCommandHeader) + "Boundary,B{0},0=Negate\n");
    // Negate turns value 127 into 0, so B{0} gives "B0", which shows the row named Boundary was
    // run as a command.
    EXPECT_EQ (Expand (boundaryRow.engine, "B0 14 7F").inner, "B0");
}

// Regression: a malformed field got {fmt}'s texts for custom types ("unknown
// format specifier") where {fmt} says "missing '}' in format string" for strings.
// Within the bounds the engine gives exactly what fmt::vformat gives, or its error.
TEST (FormatRequest, GivesExactlyWhatFmtGivesStringsOrItsErrorText)
{
    // Fields of many shapes, some malformed. Each is given to fmt::vformat with the same two
    // strings and to FormatRequest, and the text or error must match.
    const char* const texts[] = {
        "{0:5s3}",
        "{0:s3}",
        "{0:>5}|{1:<3}",
        "{:.2}{}",
        "{0:{1}}",
        "{0:d}",
        "{0:x}",
        "{0:#}",
        "{0:+}",
        "{0: }",
        "{0:=5}",
        "{0:05}",
        "{0:L}",
        "{0:?}",
        "{0:>}",
        "{0:*^9.2}",
        "{0:\xC3\xA9>4}",
        "{0",
        "{0:",
        "{0:>5",
        "{{{0}}}",
        "}",
        "{2}",
        "{-1}",
        "{0:.}",
        "{0:.x}",
        "{0:%}",
        "{0:s}",
    };
    const std::vector<std::string> items { "abc", "4" };
    quillet::RequestEngine engine;
    // Install is called with four empty arguments so the engine can format without tables; inner
    // is then compared with vformat's bare output.
    engine.Install ({}, {}, {}, {});

    for (const auto* text : texts)
    {
        std::string expected;

        try
        {
            expected = fmt::vformat (text, fmt::make_format_args (items[0], items[1]));
        }
        catch (const fmt::format_error& e)
        {
            expected = std::string ("error: ") + e.what();
        }

        std::string inner, body, actual;

        try
        {
            engine.FormatRequest (text, items, inner, body);
            actual = inner;
        }
        catch (const fmt::format_error& e)
        {
            actual = std::string ("error: ") + e.what();
        }

        EXPECT_EQ (actual, expected) << text;
    }
}
