/*
 * Turns a processed block's messages into log lines and adds up their fates. BlockFates holds the
 * outcome the request listener set since Begin. Describe marks every message but the last as not
 * last, and reports the last one with that outcome or, when there is none, with what the engine's
 * map says about it. MessageHex gives the bytes shown in each line.
 */
#include "cli/MessageFates.h"

#include "cli/OutcomeText.h"

namespace quillet::tools
{
std::string FateCounts::Text() const
{
    return ", not last in their block: " + std::to_string (notLast) + ", no map row: " + std::to_string (noMapRow)
           + ", mapped, no request: " + std::to_string (noRequest);
}

void BlockFates::Begin()
{
    // Cleared for each block, so a block that made no request does not show the previous block's
    // outcome.
    m_outcome.reset();
}

std::vector<std::string> BlockFates::Describe (const std::vector<juce::MidiMessage>& messages, const RequestEngine& engine,
                                               const std::function<std::string (std::size_t)>& stamp, FateCounts& counts) const
{
    std::vector<std::string> lines;

    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        auto line = stamp (i) + " " + MessageHex (messages[i]) + ": ";

        // Only the last message is looked up: of three messages, the first two count as notLast.
        if (i + 1 < messages.size())
        {
            ++counts.notLast;
            lines.push_back (line + "not last in its block");
            continue;
        }

        // A stored outcome means the last message made a request; no counter is added, as
        // FateCounts has none for requests.
        if (m_outcome)
        {
            lines.push_back (line + DescribeOutcome (*m_outcome));
            continue;
        }

        std::string action;
        std::vector<std::string> row;
        bool found = false;

        // FindMapAction can throw when the map lacks a column; that case is counted with noMapRow.
        try
        {
            found = engine.FindMapAction (messages[i], action, row);
        }
        catch (const std::exception& e)
        {
            // A map without a column it needs: the block said so in the log.
            ++counts.noMapRow;
            lines.push_back (line + "map not readable: " + e.what());
            continue;
        }

        // A row was found but no outcome was stored, so its command made no request.
        if (found)
        {
            ++counts.noRequest;
            lines.push_back (line + "map row " + action + ", no request");
        }
        else
        {
            ++counts.noMapRow;
            lines.push_back (line + "no map row");
        }
    }

    return lines;
}

std::string MessageHex (const juce::MidiMessage& message)
{
    constexpr int kShown = 16;
    const auto size = message.getRawDataSize();
    const auto* data = message.getRawData();
    std::string text;

    // Each byte becomes two hex digits, high nibble first: 0xB0 gives "B0".
    for (int i = 0; i < std::min (size, kShown); ++i)
    {
        const char* const digits = "0123456789ABCDEF";
        text += (i == 0 ? "" : " ");
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }

    // A 20-byte SysEx shows its first 16 bytes, then " ... (20 bytes)".
    if (size > kShown)
        text += " ... (" + std::to_string (size) + " bytes)";

    return text;
}
} // namespace quillet::tools
