#include "helpers/EngineFixture.h"

#include <gtest/gtest.h>

#include <regex>

using namespace quillet;
using namespace quillet::test;

namespace
{
using Items = std::vector<std::string>;

struct TransformCase
{
    const char* transform;
    Items before;
    Items after;       // when no error
    const char* error; // "(no error)" or the what() text
};
} // namespace

TEST (Transforms, StepsRewriteOrAppendItemsWithTheExactFormulas)
{
    const TransformCase cases[] = {
        { "0=Increment", { "64", "3" }, { "65", "3" }, "(no error)" },
        { "0=Increment;0=Increment", { "64", "3" }, { "66", "3" }, "(no error)" },
        { "0=Decrement", { "64", "3" }, { "63", "3" }, "(no error)" },
        { "0=Negate", { "0", "3" }, { "1", "3" }, "(no error)" },
        { "0=Negate", { "5", "3" }, { "0", "3" }, "(no error)" },
        { "2=GetState(3)", { "64", "3" }, { "64", "3", "0" }, "(no error)" },
        { "9=GetState(3)", { "64", "3" }, { "64", "3", "0" }, "(no error)" },
        { "0=MidiControllerValueTransform(0,100)", { "64", "3" }, { "50.393701", "3" }, "(no error)" },
        { "0=MidiControllerValueTransform(0,100)", { "127", "3" }, { "100.000000", "3" }, "(no error)" },
        { "0=MidiControllerValueTransform(0,127,0,20,-12.7436)", { "127", "3" }, { "20000.000000", "3" }, "(no error)" },
        { "0=MidiControllerValueTransform(0,127,0,20,-12.7436)", { "0", "3" }, { "20.000000", "3" }, "(no error)" },
        { "0=MidiControllerValueToFreq", { "127", "3" }, { "20000", "3" }, "(no error)" },
        { "0=Increment;", { "64", "3" }, { "65", "3" }, "(no error)" },
        { "0=Increment ", { "64", "3" }, { "", "3" }, "(no error)" },
        { "0=Unknown", { "64", "3" }, { "", "3" }, "(no error)" },
        { "0=Increment;;0=Increment", { "64", "3" }, { "65", "3" }, "Command transform data is invalid" },
        { "0=Increment; 1=Negate", { "64", "3" }, { "65", "3" }, "Command transform data is invalid" },
        { "", { "64", "3" }, { "64", "3" }, "Command transform data is invalid" },
        { "0", { "64", "3" }, { "64", "3" }, "Command transform data is invalid" },
        { ";0=Increment", { "64", "3" }, { "64", "3" }, "Command transform data is invalid" },
        { "A=Increment", { "64", "3" }, { "64", "3" }, "Command transform data index is invalid (range 0-9)" },
        { "0:Increment", { "64", "3" }, { "64", "3" }, "Command transform data is invalid" },
        { "0=GetState(99)", { "64", "3" }, { "64", "3" }, "GetState index is out of range" },
        { "0=SetState(-1)", { "64", "3" }, { "64", "3" }, "GetState index is out of range" },
        { "0=GetState(x)", { "64", "3" }, { "64", "3" }, "stoi" },
        { "0=Unknown;1=Increment;0=Increment", { "64", "3" }, { "", "4" }, "stoi" },
        { "0=Increment", { "99999999999", "3" }, { "99999999999", "3" }, "stoi" },
        { "0=Increment", { "2147483647", "3" }, { "2147483648", "3" }, "(no error)" },
        { "0=Decrement", { "-2147483648", "3" }, { "-2147483649", "3" }, "(no error)" },
        { "5=Increment", { "64", "3" }, { "64", "3" }, "Command transform step \"5=Increment\" reads item 5, but there are only 2 items" },
        { "0=MidiControllerValueTransform(1,2,3)", { "64", "3" }, { "64", "3" }, "Command transform step \"0=MidiControllerValueTransform(1,2,3)\" needs 2 or 5 numbers, found 3" },
        { "0=MidiControllerValueToFader", { "-5", "3" }, { "0.000000", "3" }, "(no error)" },
        { "0=MidiControllerValueToFreq", { "-1000", "3" }, { "0", "3" }, "(no error)" },
        { "0=MidiControllerValueToFreq", { "1000", "3" }, { "1000", "3" }, "Command transform step \"0=MidiControllerValueToFreq\" gives a frequency beyond the int range" },
        // Regression: results that are not finite were sent as "-nan" or "inf".
        { "0=MidiControllerValueTransform(0 127 0 20 0)", { "0", "3" }, { "0", "3" }, "Command transform step \"0=MidiControllerValueTransform(0 127 0 20 0)\" gives -nan, which is not a finite number" },
        { "0=MidiControllerValueTransform(0 127 0 20 0)", { "-5", "3" }, { "-5", "3" }, "Command transform step \"0=MidiControllerValueTransform(0 127 0 20 0)\" gives inf, which is not a finite number" },
        // Two constants of 1e308: their difference is beyond a double.
        { "0=MidiControllerValueTransform(-100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000)", { "1", "3" }, { "1", "3" }, "Command transform step \"0=MidiControllerValueTransform(-100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000)\" gives inf, which is not a finite number" },
    };

    for (const auto& c : cases)
    {
        RequestEngine engine;

        auto items = c.before;
        SCOPED_TRACE (std::string ("transform: ") + c.transform);
        EXPECT_EQ (ErrorOf ([&] { engine.ApplyTransforms (c.transform, items); }), c.error);
        EXPECT_EQ (items, c.after) << "steps before a failing one keep their effect";
    }
}

TEST (Transforms, FaderAndFrequencyCurvesGiveTheirSampleValues)
{
    RequestEngine engine;

    const std::tuple<const char*, const char*, const char*> samples[] = {
        { "0=MidiControllerValueToFader", "0", "0.000000" },
        { "0=MidiControllerValueToFader", "64", "0.073399" },
        { "0=MidiControllerValueToFader", "100", "0.991175" },
        { "0=MidiControllerValueToFader", "127", "3.995653" },
        { "0=MidiControllerValueToFreq", "0", "20" },
        { "0=MidiControllerValueToFreq", "64", "649" },
        { "0=MidiControllerValueToFreq", "127", "20000" },
    };

    for (const auto& [step, x, expected] : samples)
    {
        Items items { x, "0" };
        engine.ApplyTransform (step, items);
        EXPECT_EQ (items[0], expected) << step << " with x = " << x;
    }
}

TEST (Transforms, StateFlagsAreReadAndSetByIndexAndVarAIsAdded)
{
    // VarA is 10, set as a map row sets it.
    EngineFixture fixture (std::string (kMapHeader) + "1,Controller,1,-,_SetVarA,10,-\n", kCommandHeader);
    auto& engine = fixture.engine;
    std::string action, inner, body;
    ASSERT_TRUE (engine.BuildRequest (MessageFromHex ("B0 01 00"), action, inner, body));

    // The toggle: flag 3 flips on every run, item 1 holds its new value.
    Items items { "64", "3" };
    engine.ApplyTransforms ("1=GetState(3);1=Negate;1=SetState(3)", items);
    EXPECT_EQ (items, (Items { "64", "1" }));
    EXPECT_EQ (fixture.Flags()[3], 1);
    items = { "64", "3" };
    engine.ApplyTransforms ("1=GetState(3);1=Negate;1=SetState(3)", items);
    EXPECT_EQ (items, (Items { "64", "0" }));
    EXPECT_EQ (fixture.Flags()[3], 0);

    // The index is the two characters after the parenthesis.
    items = { "1", "3" };
    engine.ApplyTransforms ("0=SetState(12);0=SetState(5)", items);
    const std::pair<const char*, const char*> reads[] = {
        { "0=GetState(123)", "1" },
        { "0=GetState(12)", "1" },
        { "0=GetState( 5)", "1" },
        { "0=GetState(7)", "0" },
    };

    for (const auto& [step, value] : reads)
    {
        items = { "64", "3" };
        engine.ApplyTransform (step, items);
        EXPECT_EQ (items[0], value) << step;
    }

    items = { "5", "10" };
    engine.ApplyTransform ("0=AddVarA", items);
    EXPECT_EQ (items[0], "15");

    // SetState checks its index before it reads the item, and a failing later
    // step leaves the flag it set.
    items = { "7", "3" };
    EXPECT_EQ (ErrorOf ([&] { engine.ApplyTransforms ("0=SetState(40);0=Bogus;0=Increment", items); }), "stoi");
    EXPECT_EQ (fixture.Flags()[40], 1);
}

TEST (ExtractNumbers, GivesExactlyTheRegexMatchesInLinearTime)
{
    const char* texts[] = {
        "MidiControllerValueTransform(0,100)",
        "MidiControllerValueTransform(0,127,0,20,-12.7436)",
        "1.2.3",
        "--5",
        "-.5",
        "5.",
        "a-1b",
        "12.x",
        "-",
        ".",
        "",
        "0.0.0-0",
        "1e5",
        "-12.-3",
        "9-9",
        "..5..",
        "a1.b2",
    };

    const std::regex pattern (R"(-?\d+(\.\d+)?)");

    for (const auto* text : texts)
    {
        const std::string s (text);
        std::vector<double> expected;

        for (auto it = std::sregex_iterator (s.begin(), s.end(), pattern); it != std::sregex_iterator(); ++it)
            expected.push_back (std::stod (it->str()));

        EXPECT_EQ (RequestEngine::ExtractNumbers (s), expected) << "text: " << text;
    }

    // A long Name is a real input; the scanner walks it once.
    const std::string longName (100000, '7');
    EXPECT_EQ (ErrorOf ([&] { RequestEngine::ExtractNumbers (longName); }), "stod");
    std::string manyNumbers;
    for (int i = 0; i < 20000; ++i)
        manyNumbers += "-1.5,";
    EXPECT_EQ (RequestEngine::ExtractNumbers (manyNumbers).size(), 20000u);
}

TEST (SafeToInt, ReadsLikeStoiAndGivesMinusOneOnFailure)
{
    const std::pair<const char*, int> cases[] = {
        { "10", 10 },
        { " 7", 7 },
        { "7abc", 7 },
        { "-3", -3 },
        { "+4", 4 },
        { "x", -1 },
        { "", -1 },
        { "-", -1 },
        { "99999999999", -1 },
        { "C3", -1 },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (RequestEngine::SafeToInt (text), value) << "text: [" << text << "]";
}
