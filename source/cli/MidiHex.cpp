/*
 * Turns hex text into MIDI message bytes, refusing with a UsageError that quotes the text anything
 * that is not one whole message. ParseMidiHex splits on spaces and converts each token with
 * HexDigit. It then gets the expected length of the first byte from MessageLength and checks the
 * data bytes and the count against it. ParseMidiHexBlock cuts a text at ';' and hands each piece
 * to ParseMidiHex, so every message of a block meets the same rules.
 */
#include "cli/MidiHex.h"

namespace quillet::tools
{
namespace
{
int HexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    return -1;
}

// The length of a message with this status byte; 0 for SysEx (up to F7), -1 for
// a byte that starts no message.
int MessageLength (std::uint8_t status)
{
    // Channel messages are picked by their upper four bits, whatever the channel; the bytes F0 to
    // FF reach the second switch.
    switch (status >> 4)
    {
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xE: return 3;
        case 0xC:
        case 0xD: return 2;
        default: break;
    }

    switch (status)
    {
        case 0xF0: return 0;
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF: return 1;
        default: return -1;
    }
}

std::string Hex (std::uint8_t byte)
{
    const char* digits = "0123456789ABCDEF";
    return { digits[byte >> 4], digits[byte & 15] };
}
} // namespace

std::vector<std::uint8_t> ParseMidiHex (const std::string& text)
{
    const auto refuse = [&] (const std::string& why) { return UsageError { "\"" + text + "\" is not a MIDI message: " + why }; };
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;

    while (i < text.size())
    {
        if (text[i] == ' ')
        {
            ++i;
            continue;
        }

        // A token runs to the next space or the end; spaces are skipped one at a time above, so
        // "90  3C" gives two tokens.
        const auto end = text.find (' ', i);
        const auto token = text.substr (i, end == std::string::npos ? std::string::npos : end - i);
        i += token.size();

        if (token.size() != 2 || HexDigit (token[0]) < 0 || HexDigit (token[1]) < 0)
            throw refuse ("\"" + token + "\" is not a byte in two hex digits");

        bytes.push_back ((std::uint8_t) (HexDigit (token[0]) * 16 + HexDigit (token[1])));
    }

    if (bytes.empty())
        throw refuse ("it holds no bytes");

    const auto status = bytes.front();
    // A first byte below 80 is a data byte, so running status is refused here with the same
    // message as an undefined status.
    const auto length = (status & 0x80) != 0 ? MessageLength (status) : -1;

    if (length < 0)
        throw refuse ("it must start with a status byte (80 to EF, F0 to F3, F6, F8, FA to FC, FE, FF), not " + Hex (status));

    // For SysEx the closing F7 is kept out of the data check below, so "F0 7E 01 F7" passes while
    // an F7 in the middle is refused as above 7F.
    const auto dataEnd = length == 0 && bytes.back() == 0xF7 ? bytes.size() - 1 : bytes.size();

    for (std::size_t b = 1; b < dataEnd; ++b)
        if (bytes[b] > 0x7F)
            throw refuse ("byte " + std::to_string (b + 1) + " (" + Hex (bytes[b]) + ") is above 7F, so it is not a data byte");

    // A lone "F0" is refused here too, since it is its own last byte.
    if (length == 0 && (bytes.size() < 2 || bytes.back() != 0xF7))
        throw refuse ("a SysEx message must end with F7");

    if (length > 0 && bytes.size() != (std::size_t) length)
        throw refuse ("status " + Hex (status) + " takes " + std::to_string (length) + (length == 1 ? " byte" : " bytes") + ", not "
                      + std::to_string (bytes.size()));

    return bytes;
}

std::vector<std::vector<std::uint8_t>> ParseMidiHexBlock (const std::string& text)
{
    std::vector<std::vector<std::uint8_t>> messages;
    std::size_t start = 0;

    // A text of only spaces gets the block's own message; an empty piece, such as after a trailing
    // ';', reaches ParseMidiHex and is refused there.
    if (text.find_first_not_of (' ') == std::string::npos)
        throw UsageError { "\"" + text + "\" is not a block: it holds no messages" };

    for (;;)
    {
        const auto end = text.find (';', start);
        messages.push_back (ParseMidiHex (text.substr (start, end == std::string::npos ? std::string::npos : end - start)));

        if (end == std::string::npos)
            return messages;

        start = end + 1;
    }
}
} // namespace quillet::tools
