/*
 * Tests ParseMidiHex, ParseMidiHexBlock and ParseWholeNumber, which either return the parsed value
 * or throw a UsageError whose full text is checked. A single message is space-separated two-digit
 * hex bytes in either case, with leading and trailing blanks allowed. The status byte fixes the
 * byte count, and a SysEx message runs to F7. A block splits on semicolons and reports each
 * piece's error as a single message would. Whole numbers must be the entire argument, in range,
 * with a minus sign allowed but no plus sign.
 */
#include "cli/MidiHex.h"

#include <gtest/gtest.h>

using namespace quillet::tools;

TEST (MidiHex, ReadsExactlyOneMessageOrSaysWhatIsWrong)
{
    struct Case
    {
        std::string text;
        std::vector<std::uint8_t> bytes; // empty: refused with error
        std::string error;
    };

    const Case cases[] = {
        { "B0 14 7F", { 0xB0, 0x14, 0x7F }, "" },
        { "  b0  14 7f ", { 0xB0, 0x14, 0x7F }, "" },
        { "C5 10", { 0xC5, 0x10 }, "" },
        { "F0 7E 00 F7", { 0xF0, 0x7E, 0x00, 0xF7 }, "" },
        { "F0 F7", { 0xF0, 0xF7 }, "" },
        { "F8", { 0xF8 }, "" },
        { "E0 00 40", { 0xE0, 0x00, 0x40 }, "" },
        { "B0 07 4", {}, "\"4\" is not a byte in two hex digits" },
        { "B0 07 040", {}, "\"040\" is not a byte in two hex digits" },
        { "B0 07 zz", {}, "\"zz\" is not a byte in two hex digits" },
        { "B0,07,40", {}, "\"B0,07,40\" is not a byte in two hex digits" },
        { "B0 07 80", {}, "byte 3 (80) is above 7F, so it is not a data byte" },
        { "B0 07 40 07 41", {}, "status B0 takes 3 bytes, not 5" },
        { "B0 07", {}, "status B0 takes 3 bytes, not 2" },
        { "C0 01 02", {}, "status C0 takes 2 bytes, not 3" },
        { "F8 00", {}, "status F8 takes 1 byte, not 2" },
        { "14 7F", {}, "it must start with a status byte (80 to EF, F0 to F3, F6, F8, FA to FC, FE, FF), not 14" },
        { "F9", {}, "it must start with a status byte (80 to EF, F0 to F3, F6, F8, FA to FC, FE, FF), not F9" },
        { "F0 01 02", {}, "a SysEx message must end with F7" },
        { "F0 01 90 F7", {}, "byte 3 (90) is above 7F, so it is not a data byte" },
        { "", {}, "it holds no bytes" },
        { "   ", {}, "it holds no bytes" },
    };

    // A case passes only if it returns the expected bytes with an empty error, or throws exactly
    // the expected text. A refused case that is accepted fails at EXPECT_TRUE.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);

        try
        {
            EXPECT_EQ (ParseMidiHex (c.text), c.bytes);
            EXPECT_TRUE (c.error.empty()) << "accepted";
        }
        catch (const UsageError& e)
        {
            // The text is the quoted input, a fixed phrase and the reason. For "B0 07" it is "\"B0
            // 07\" is not a MIDI message: status B0 takes 3 bytes, not 2".
            EXPECT_EQ (e.text, "\"" + c.text + "\" is not a MIDI message: " + c.error);
        }
    }
}

TEST (MidiHex, ABlockIsOneOrMoreMessagesSeparatedBySemicolons)
{
    EXPECT_EQ (ParseMidiHexBlock ("90 3C 64;B0 07 64"), (std::vector<std::vector<std::uint8_t>> { { 0x90, 0x3C, 0x64 }, { 0xB0, 0x07, 0x64 } }));

    // A blank text is refused as a block with no messages. A trailing or doubled semicolon leaves
    // an empty piece, which is refused as a message with no bytes. A bad later message is quoted
    // alone, not the whole block.
    const std::pair<std::string, std::string> refused[] = {
        { "", "\"\" is not a block: it holds no messages" },
        { " ", "\" \" is not a block: it holds no messages" },
        { "90 3C 64;", "\"\" is not a MIDI message: it holds no bytes" },
        { "90 3C 64;;B0 07 64", "\"\" is not a MIDI message: it holds no bytes" },
        { "90 3C 64;B0 07 80", "\"B0 07 80\" is not a MIDI message: byte 3 (80) is above 7F, so it is not a data byte" },
    };

    for (const auto& [text, error] : refused)
    {
        try
        {
            ParseMidiHexBlock (text);
            // Reached only if ParseMidiHexBlock returns instead of throwing.
            ADD_FAILURE() << "accepted: " << text;
        }
        catch (const UsageError& e)
        {
            EXPECT_EQ (e.text, error);
        }
    }
}

TEST (Arguments, NumbersAreWholeArgumentsInRange)
{
    EXPECT_EQ (ParseWholeNumber ("--port", "8080", 0, 65535), 8080);
    EXPECT_EQ (ParseWholeNumber ("--port", "0", 0, 65535), 0);
    // A negative range works, and the minus sign is accepted, unlike a plus sign.
    EXPECT_EQ (ParseWholeNumber ("--n", "-3", -5, 5), -3);

    // Refused are empty text, trailing text, a fraction, a plus sign, surrounding spaces, hex, one
    // above the maximum, and twenty digits, which is too big for a 64-bit integer.
    for (const auto* text : { "", "80x", "8080.5", "+80", " 80", "80 ", "0x50", "65536", "99999999999999999999" })
    {
        try
        {
            ParseWholeNumber ("--port", text, 0, 65535);
            ADD_FAILURE() << "accepted: [" << text << "]";
        }
        catch (const UsageError& e)
        {
            EXPECT_EQ (e.text, std::string ("--port must be a whole number from 0 to 65535, not \"") + text + "\"");
        }
    }
}
