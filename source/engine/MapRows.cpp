#include "engine/MapRows.h"

#include "engine/MidiText.h"

#include <algorithm>
#include <unordered_set>

namespace quillet
{
std::vector<std::string> StandardMidiMapHeader()
{
    return { "Channel", "Type", "Controller #", "Value", "Action", "Param1", "Param2" };
}

std::string MakeMapRows (const std::vector<juce::MidiMessage>& messages, std::vector<std::string> header, bool anyValue)
{
    const auto has = [&header] (const char* name) { return std::find (header.begin(), header.end(), name) != header.end(); };

    if (! (has ("Channel") && has ("Type") && has ("Controller #") && has ("Value") && has ("Action")))
        header = StandardMidiMapHeader();

    std::string rows;
    std::unordered_set<std::string> seen;

    for (const auto& message : messages)
    {
        const auto texts = GetMidiMatchTexts (message);
        std::string row;

        for (std::size_t i = 0; i < header.size(); ++i)
        {
            const auto& column = header[i];

            if (i > 0)
                row += ',';

            if (column == "Channel")
                row += texts.channel;
            else if (column == "Type")
                row += texts.type;
            else if (column == "Controller #")
                row += texts.controller;
            else if (column == "Value")
                row += anyValue ? std::string ("-") : texts.value;
            else if (column == "Param1" || column == "Param2")
                row += '-';
        }

        if (seen.insert (row).second)
            rows += row + "\n";
    }

    return rows;
}
} // namespace quillet
