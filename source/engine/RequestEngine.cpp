#include "engine/RequestEngine.h"

#include "engine/MidiText.h"

#include <fmt/format.h>

#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace quillet
{
namespace
{
std::size_t Require (int column, const char* name)
{
    if (column < 0)
        throw std::invalid_argument (std::string ("Header not found: ") + name);

    return static_cast<std::size_t> (column);
}

// The width and precision of one format field, read from the exact text {fmt}
// parsed as the field's specification ([[fill]align][sign][#][0][width][.precision]
// [L][type]); refused above kMaxFormatWidth before {fmt} pads or allocates for it.
void CheckFormatSpec (std::string_view spec)
{
    const auto isAlign = [] (char c) { return c == '<' || c == '>' || c == '^'; };
    const auto refuse = [] {
        throw fmt::format_error ("width or precision above " + std::to_string (kMaxFormatWidth) + " in a format field");
    };

    std::size_t i = 0;

    if (! spec.empty())
    {
        // The fill is one code point, whatever it is ('}' and '{' included).
        const auto lead = (unsigned char) spec[0];
        const std::size_t fillLength = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                                     : (lead >> 4) == 0xE   ? 3
                                                     : (lead >> 3) == 0x1E  ? 4
                                                                            : 1;

        if (fillLength < spec.size() && isAlign (spec[fillLength]))
            i = fillLength + 1;
        else if (isAlign (spec[0]))
            i = 1;
    }

    if (i < spec.size() && (spec[i] == '+' || spec[i] == '-' || spec[i] == ' '))
        ++i;

    if (i < spec.size() && spec[i] == '#')
        ++i;

    if (i < spec.size() && spec[i] == '0')
        ++i;

    const auto number = [&] {
        long long value = 0;

        for (; i < spec.size() && spec[i] >= '0' && spec[i] <= '9'; ++i)
            if ((value = value * 10 + (spec[i] - '0')) > kMaxFormatWidth)
                refuse();
    };

    number();

    if (i < spec.size() && spec[i] == '.')
    {
        ++i;
        number();
    }
}

// An item as {fmt} formats a string, with each field's specification checked as
// {fmt} itself reads it, so that no spelling of a field escapes the bound.
struct BoundedItem
{
    std::string_view text;
};
} // namespace
} // namespace quillet

template <>
struct fmt::formatter<quillet::BoundedItem> : fmt::formatter<fmt::string_view>
{
    auto parse (fmt::format_parse_context& context) -> decltype (context.begin())
    {
        const auto begin = context.begin();
        const auto end = fmt::formatter<fmt::string_view>::parse (context);
        quillet::CheckFormatSpec (std::string_view (begin, (std::size_t) (end - begin)));
        return end;
    }

    auto format (const quillet::BoundedItem& item, fmt::format_context& context) const -> decltype (context.out())
    {
        return fmt::formatter<fmt::string_view>::format (fmt::string_view (item.text.data(), item.text.size()), context);
    }
};

namespace quillet
{
namespace
{
// Formats into output, writing at most kMaxRequestBytes + 1 bytes: a longer result
// is refused with both sizes, and nothing of it is kept. On an error the output
// keeps what it held.
void FormatBounded (std::string& output, std::string_view format, fmt::format_args args, const char* what)
{
    std::string text;
    const auto result = fmt::vformat_to_n (std::back_inserter (text), kMaxRequestBytes + 1, fmt::string_view (format.data(), format.size()), args);

    if (result.size > kMaxRequestBytes)
        throw std::length_error (std::string ("the ") + what + " would be " + std::to_string (result.size) + " bytes, above the bound of "
                                 + std::to_string (kMaxRequestBytes) + " bytes");

    output.swap (text);
}
} // namespace

void RequestEngine::Install (CsvTable midiMap, CsvTable commands, std::string boundary)
{
    MapColumns mapColumns;
    mapColumns.channel = midiMap.FindColumn ("Channel");
    mapColumns.type = midiMap.FindColumn ("Type");
    mapColumns.controller = midiMap.FindColumn ("Controller #");
    mapColumns.value = midiMap.FindColumn ("Value");
    mapColumns.action = midiMap.FindColumn ("Action");
    mapColumns.param1 = midiMap.FindColumn ("Param1");
    mapColumns.param2 = midiMap.FindColumn ("Param2");

    auto matchIndex = BuildMatchIndex (midiMap, mapColumns);

    CommandColumns commandColumns;
    commandColumns.command = commands.FindColumn ("Command");
    commandColumns.request = commands.FindColumn ("Request");
    commandColumns.transform = commands.FindColumn ("Transform");

    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        std::swap (m_midiMap, midiMap);
        std::swap (m_commands, commands);
        std::swap (m_boundary, boundary);
        m_mapColumns = mapColumns;
        m_commandColumns = commandColumns;
        std::swap (m_matchIndex, matchIndex);
    }
    // The previous tables and index are released here, outside the lock.
}

std::int32_t RequestEngine::GetMidiMapRowCount() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_midiMap.DataRowCount();
}

std::int32_t RequestEngine::GetCommandRowCount() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_commands.DataRowCount();
}

std::string RequestEngine::GetBoundary() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_boundary;
}

void RequestEngine::SetServiceUrl (std::string url)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    std::swap (m_serviceUrl, url);
}

std::string RequestEngine::GetServiceUrl() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_serviceUrl;
}

StateFlags RequestEngine::GetStateFlags() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_stateFlags;
}

std::int32_t RequestEngine::GetVarA() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_varA;
}

void RequestEngine::ClearState()
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    m_stateFlags.fill (0);
    m_varA = 0;
}

//==============================================================================
int RequestEngine::MatchIndex::IdOf (const std::string& text) const
{
    const auto it = ids.find (text);
    return it == ids.end() ? kUnknownText : it->second;
}

RequestEngine::MatchIndex RequestEngine::BuildMatchIndex (const CsvTable& midiMap, const MapColumns& columns)
{
    MatchIndex index;

    if (columns.channel < 0 || columns.type < 0 || columns.controller < 0 || columns.value < 0)
        return index;

    const auto idFor = [&index] (const std::string& text) {
        return index.ids.emplace (text, (int) index.ids.size()).first->second;
    };

    index.rows.reserve (midiMap.rows.size());

    for (std::size_t i = 1; i < midiMap.rows.size(); ++i)
    {
        const auto& row = midiMap.rows[i];
        const auto& value = row[(std::size_t) columns.value];
        index.rows.push_back ({ idFor (row[(std::size_t) columns.channel]),
                                idFor (row[(std::size_t) columns.type]),
                                idFor (row[(std::size_t) columns.controller]),
                                value == "-" ? MatchIndex::kAnyValue : idFor (value) });
    }

    return index;
}

std::size_t RequestEngine::FindMatchingRowLocked (const juce::MidiMessage& message, std::string* valueText) const
{
    Require (m_mapColumns.channel, "Channel");
    Require (m_mapColumns.type, "Type");
    Require (m_mapColumns.controller, "Controller #");
    Require (m_mapColumns.value, "Value");
    Require (m_mapColumns.action, "Action");

    auto texts = GetMidiMatchTexts (message);
    const auto channel = m_matchIndex.IdOf (texts.channel);
    const auto type = m_matchIndex.IdOf (texts.type);
    const auto controller = m_matchIndex.IdOf (texts.controller);
    const auto value = m_matchIndex.IdOf (texts.value);

    if (valueText != nullptr)
        *valueText = std::move (texts.value);

    // A text that no cell holds can only be met by the Value wildcard.
    if (channel == MatchIndex::kUnknownText || type == MatchIndex::kUnknownText || controller == MatchIndex::kUnknownText)
        return 0;

    for (std::size_t i = 0; i < m_matchIndex.rows.size(); ++i)
    {
        const auto& row = m_matchIndex.rows[i];

        if (row[0] == channel && row[1] == type && row[2] == controller
            && (row[3] == MatchIndex::kAnyValue || row[3] == value))
            return i + 1;
    }

    return 0;
}

bool RequestEngine::FindMapAction (const juce::MidiMessage& message, std::string& action, std::vector<std::string>& row) const
{
    const std::lock_guard<std::mutex> lock (m_mutex);

    if (m_midiMap.columnCount == 0)
        return false;

    const auto index = FindMatchingRowLocked (message, nullptr);

    if (index == 0)
        return false;

    row = m_midiMap.rows[index];
    action = row[(std::size_t) m_mapColumns.action];
    return true;
}

bool RequestEngine::BuildRequest (const juce::MidiMessage& message, std::string& action,
                                  std::string& innerRequest, std::string& body)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return BuildRequestLocked (message, action, innerRequest, body);
}

bool RequestEngine::PreviewRequest (const juce::MidiMessage& message, std::string& action,
                                    std::string& innerRequest, std::string& body)
{
    const std::lock_guard<std::mutex> lock (m_mutex);

    // The steps and _SetVarA work on the real state; it is put back on every exit.
    struct RestoreState
    {
        RequestEngine& engine;
        StateFlags flags;
        std::int32_t varA;

        ~RestoreState()
        {
            engine.m_stateFlags = flags;
            engine.m_varA = varA;
        }
    } restore { *this, m_stateFlags, m_varA };

    return BuildRequestLocked (message, action, innerRequest, body);
}

bool RequestEngine::BuildRequestLocked (const juce::MidiMessage& message, std::string& action,
                                        std::string& innerRequest, std::string& body)
{
    if (m_midiMap.columnCount == 0)
        return false;

    std::string valueText;
    const auto index = FindMatchingRowLocked (message, &valueText);

    if (index == 0)
        return false;

    const auto& row = m_midiMap.rows[index];
    action = row[(std::size_t) m_mapColumns.action];

    const auto param1Column = Require (m_mapColumns.param1, "Param1");
    Require (m_mapColumns.param2, "Param2");

    const auto param1 = SafeToInt (row[param1Column]);
    const auto value = SafeToInt (valueText);

    std::vector<std::string> items { std::to_string (value), std::to_string (param1) };

    if (! action.empty() && action[0] == '_')
    {
        if (action == "_SetVarA")
            m_varA = SafeToInt (items[1]);

        return true;
    }

    return RunCommandLocked (action, items, innerRequest, body);
}

bool RequestEngine::RunCommand (const std::string& name, std::vector<std::string>& items,
                                std::string& innerRequest, std::string& body)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return RunCommandLocked (name, items, innerRequest, body);
}

bool RequestEngine::RunCommandLocked (const std::string& name, std::vector<std::string>& items,
                                      std::string& innerRequest, std::string& body)
{
    const auto commandColumn = Require (m_commandColumns.command, "Command");
    const auto requestColumn = Require (m_commandColumns.request, "Request");
    const auto transformColumn = Require (m_commandColumns.transform, "Transform");

    for (std::size_t i = 1; i < m_commands.rows.size(); ++i)
    {
        const auto& command = m_commands.rows[i];

        if (command[commandColumn] != name)
            continue;

        ApplyTransformsLocked (command[transformColumn], items);
        FormatRequestLocked (command[requestColumn], items, innerRequest, body);
        return true;
    }

    return false;
}

void RequestEngine::FormatRequest (const std::string& request, const std::vector<std::string>& items,
                                   std::string& innerRequest, std::string& body) const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    FormatRequestLocked (request, items, innerRequest, body);
}

void RequestEngine::FormatRequestLocked (const std::string& request, const std::vector<std::string>& items,
                                         std::string& innerRequest, std::string& body) const
{
    if (items.size() == 2 || items.size() == 3)
    {
        const BoundedItem bounded[] = { { items[0] }, { items[1] }, { items.size() == 3 ? items[2] : std::string_view() } };

        if (items.size() == 3)
            FormatBounded (innerRequest, request, fmt::make_format_args (bounded[0], bounded[1], bounded[2]), "request");
        else
            FormatBounded (innerRequest, request, fmt::make_format_args (bounded[0], bounded[1]), "request");
    }

    if (! m_boundary.empty())
    {
        const BoundedItem inner { innerRequest };
        FormatBounded (body, m_boundary, fmt::make_format_args (inner), "request body");
    }
    else
    {
        body = innerRequest;
    }
}
} // namespace quillet
