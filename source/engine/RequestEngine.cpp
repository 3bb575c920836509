#include "engine/RequestEngine.h"

#include "engine/MidiText.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <type_traits>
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

// An item placed into a URL: formatted as a BoundedItem, then percent-encoded, so
// that padding and precision apply to the text and never cut an escape apart.
struct UrlItem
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

template <>
struct fmt::formatter<quillet::UrlItem> : fmt::formatter<quillet::BoundedItem>
{
    auto format (const quillet::UrlItem& item, fmt::format_context& context) const -> decltype (context.out())
    {
        fmt::memory_buffer field;
        fmt::format_context fieldContext (fmt::appender (field), context.args(), context.locale());
        fmt::formatter<quillet::BoundedItem>::format (quillet::BoundedItem { item.text }, fieldContext);

        std::string encoded;
        quillet::AppendPercentEncoded (encoded, std::string_view (field.data(), field.size()));
        return std::copy (encoded.begin(), encoded.end(), context.out());
    }
};

namespace quillet
{
namespace
{
// Formats into output, writing at most kMaxRequestBytes + 1 bytes: a longer result
// is refused with both sizes, and nothing of it is kept. On an error the output
// keeps what it held. A result that fits the stack buffer (any usual request) is
// formatted once, straight into it; a longer one is formatted a second time into
// a string of its exact size.
void FormatBounded (std::string& output, std::string_view format, fmt::format_args args, const char* what)
{
    const fmt::string_view formatText (format.data(), format.size());
    char buffer[2048];
    const auto result = fmt::vformat_to_n (buffer, sizeof (buffer), formatText, args);

    if (result.size <= sizeof (buffer))
    {
        output.assign (buffer, result.size);
        return;
    }

    if (result.size > kMaxRequestBytes)
        throw std::length_error (std::string ("the ") + what + " would be " + std::to_string (result.size) + " bytes, above the bound of "
                                 + std::to_string (kMaxRequestBytes) + " bytes");

    std::string text (result.size, '\0');
    fmt::vformat_to_n (text.data(), text.size(), formatText, args);
    output.swap (text);
}

// {fmt} refuses a malformed field of a wrapped item (BoundedItem, UrlItem) with
// texts of its own for custom types ("unknown format specifier" where a string
// gets "missing '}' in format string"). The texts {fmt} gives strings are found by
// formatting the same items as strings, counting only: the fields before the
// faulty one are within the bounds, or the wrapped formatting would have stopped
// there. Our own bound's refusal, and one strings would not give, stand.
template <typename Format>
[[noreturn]] void RethrowAsForStrings (const fmt::format_error& error, Format&& formatAsStrings)
{
    if (std::string_view (error.what()).rfind ("width or precision above ", 0) == 0)
        throw error;

    formatAsStrings();
    throw error;
}

// A Request or Url text formatted with two or three items, each passed to {fmt} as Item.
template <typename Item>
void FormatItems (std::string& output, std::string_view format, const std::vector<std::string>& items, const char* what = "request")
{
    const auto text = [&items] (std::size_t i) { return i < items.size() ? std::string_view (items[i]) : std::string_view(); };
    const auto item = [&text] (std::size_t i) {
        if constexpr (std::is_same_v<Item, fmt::string_view>)
            return fmt::string_view (text (i).data(), text (i).size());
        else
            return Item { text (i) };
    };
    const Item fields[] = { item (0), item (1), item (2) };

    try
    {
        if (items.size() == 3)
            FormatBounded (output, format, fmt::make_format_args (fields[0], fields[1], fields[2]), what);
        else
            FormatBounded (output, format, fmt::make_format_args (fields[0], fields[1]), what);
    }
    catch (const fmt::format_error& e)
    {
        if constexpr (std::is_same_v<Item, fmt::string_view>)
            throw;

        RethrowAsForStrings (e, [&] {
            const fmt::string_view strings[] = { { text (0).data(), text (0).size() }, { text (1).data(), text (1).size() }, { text (2).data(), text (2).size() } };
            const fmt::string_view formatText (format.data(), format.size());
            char none[1];

            if (items.size() == 3)
                fmt::vformat_to_n (none, 0, formatText, fmt::make_format_args (strings[0], strings[1], strings[2]));
            else
                fmt::vformat_to_n (none, 0, formatText, fmt::make_format_args (strings[0], strings[1]));
        });
    }
}
} // namespace

std::string DescribeTarget (const RequestTarget& target)
{
    if (target.IsDefault())
        return {};

    return std::string (HttpMethodName (target.method)) + " " + MaskUrlPassword (target.url);
}

bool MayHaveFormatSpec (std::string_view format) noexcept
{
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '{')
            continue;

        if (i + 1 < format.size() && format[i + 1] == '{')
        {
            ++i; // an escaped brace
            continue;
        }

        const auto end = format.find_first_of (":}", i + 1);

        if (end == std::string_view::npos || format[end] == ':')
            return true; // a specification, or a field {fmt} will refuse anyway

        i = end;
    }

    return false;
}

void RequestEngine::Install (CsvCompactTable midiMap, CsvTable commands, std::string boundary, std::string serviceUrl, TlsSettings tls,
                             const std::vector<HeaderSetting>& headers)
{
    std::shared_ptr<const OriginSettings> origins = std::make_shared<const OriginSettings> (serviceUrl, tls, headers);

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

    auto preparedCommands = PrepareCommands (commands, commandColumns);

    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        std::swap (m_midiMap, midiMap);
        std::swap (m_commands, commands);
        std::swap (m_boundary, boundary);
        m_boundaryMayHaveSpec = MayHaveFormatSpec (m_boundary);
        m_mapColumns = mapColumns;
        m_commandColumns = commandColumns;
        std::swap (m_matchIndex, matchIndex);
        std::swap (m_preparedCommands, preparedCommands);
        std::swap (m_serviceUrl, serviceUrl);
        std::swap (m_tls, tls);
        std::swap (m_origins, origins);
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

std::vector<std::string> RequestEngine::GetMidiMapHeader() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_midiMap.Header();
}

std::string RequestEngine::GetBoundary() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_boundary;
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

std::size_t RequestEngine::MatchIndex::KeyHash::operator() (const Key& key) const noexcept
{
    std::size_t hash = 0;

    for (const auto part : key)
        hash = (hash ^ (std::size_t) (unsigned) part) * 0x100000001b3ull;

    return hash;
}

std::size_t RequestEngine::MatchIndex::FirstRowOf (const Key& key) const
{
    const auto it = firstRow.find (key);
    return it == firstRow.end() ? 0 : it->second;
}

RequestEngine::MatchIndex RequestEngine::BuildMatchIndex (const CsvCompactTable& midiMap, const MapColumns& columns)
{
    MatchIndex index;

    if (columns.channel < 0 || columns.type < 0 || columns.controller < 0 || columns.value < 0)
        return index;

    const auto idFor = [&index] (const std::string& text) {
        return index.ids.emplace (text, (int) index.ids.size()).first->second;
    };

    for (std::size_t i = 1; i < midiMap.RowCount(); ++i)
    {
        const auto cell = [&] (int column) -> const std::string& { return midiMap.Cell (i, (std::size_t) column); };
        const auto& value = cell (columns.value);
        const MatchIndex::Key key { idFor (cell (columns.channel)),
                                    idFor (cell (columns.type)),
                                    idFor (cell (columns.controller)),
                                    value == "-" ? MatchIndex::kAnyValue : idFor (value) };

        // A later row with the same cells is never reached: the first one keeps the key.
        index.firstRow.emplace (key, i);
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

    // The first row with this exact value or with the wildcard, whichever comes first.
    const auto exact = value == MatchIndex::kUnknownText ? 0 : m_matchIndex.FirstRowOf ({ channel, type, controller, value });
    const auto any = m_matchIndex.FirstRowOf ({ channel, type, controller, MatchIndex::kAnyValue });

    if (exact == 0 || any == 0)
        return exact + any;

    return std::min (exact, any);
}

bool RequestEngine::FindMapAction (const juce::MidiMessage& message, std::string& action, std::vector<std::string>& row) const
{
    const std::lock_guard<std::mutex> lock (m_mutex);

    if (m_midiMap.ColumnCount() == 0)
        return false;

    const auto index = FindMatchingRowLocked (message, nullptr);

    if (index == 0)
        return false;

    row = m_midiMap.Row (index);
    action = m_midiMap.Cell (index, (std::size_t) m_mapColumns.action);
    return true;
}

bool RequestEngine::BuildRequest (const juce::MidiMessage& message, std::string& action,
                                  std::string& innerRequest, std::string& body)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return BuildRequestLocked (message, action, innerRequest, body, nullptr);
}

bool RequestEngine::BuildRequest (const juce::MidiMessage& message, std::string& action, std::string& innerRequest,
                                  std::string& body, RequestTarget& target)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return BuildRequestLocked (message, action, innerRequest, body, &target);
}

bool RequestEngine::PreviewRequest (const juce::MidiMessage& message, std::string& action,
                                    std::string& innerRequest, std::string& body)
{
    RequestTarget target;
    return PreviewRequest (message, action, innerRequest, body, target);
}

bool RequestEngine::PreviewRequest (const juce::MidiMessage& message, std::string& action, std::string& innerRequest,
                                    std::string& body, RequestTarget& target)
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

    return BuildRequestLocked (message, action, innerRequest, body, &target);
}

void RequestEngine::DefaultTargetLocked (RequestTarget& target) const
{
    target.method = HttpMethod::post;
    target.url.assign (m_serviceUrl);
    target.commandUrl = false;
    target.contentType.clear();
    target.origins = m_origins;
}

bool RequestEngine::BuildRequestLocked (const juce::MidiMessage& message, std::string& action,
                                        std::string& innerRequest, std::string& body, RequestTarget* target)
{
    if (m_midiMap.ColumnCount() == 0)
        return false;

    std::string valueText;
    const auto index = FindMatchingRowLocked (message, &valueText);

    if (index == 0)
        return false;

    action = m_midiMap.Cell (index, (std::size_t) m_mapColumns.action);

    const auto param1Column = Require (m_mapColumns.param1, "Param1");
    Require (m_mapColumns.param2, "Param2");

    const auto param1 = SafeToInt (m_midiMap.Cell (index, param1Column));
    const auto value = SafeToInt (valueText);

    std::vector<std::string> items { std::to_string (value), std::to_string (param1) };

    if (! action.empty() && action[0] == '_')
    {
        if (action == "_SetVarA")
            m_varA = SafeToInt (items[1]);

        // An internal action still posts its empty request to the Service URL.
        if (target != nullptr)
            DefaultTargetLocked (*target);

        return true;
    }

    return RunCommandLocked (action, items, innerRequest, body, target);
}

bool RequestEngine::RunCommand (const std::string& name, std::vector<std::string>& items,
                                std::string& innerRequest, std::string& body)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return RunCommandLocked (name, items, innerRequest, body, nullptr);
}

RequestEngine::PreparedCommands RequestEngine::PrepareCommands (const CsvTable& commands, const CommandColumns& columns)
{
    PreparedCommands prepared;

    if (columns.command < 0 || columns.request < 0 || columns.transform < 0)
        return prepared;

    const auto requestColumns = CommandRequestColumns::Find (commands.header);

    for (std::size_t i = 1; i < commands.rows.size(); ++i)
    {
        const auto& row = commands.rows[i];
        const auto [entry, isFirst] = prepared.try_emplace (row[(std::size_t) columns.command]);

        if (! isFirst)
            continue; // the first row of a name is the one that runs

        auto& command = entry->second;
        command.row = i;
        command.requestMayHaveSpec = MayHaveFormatSpec (row[(std::size_t) columns.request]);
        command.cellsError = ReadCommandRequestCells (row, requestColumns, command.request);

        for (auto& text : SplitSteps (row[(std::size_t) columns.transform]))
        {
            PreparedStep step;

            try
            {
                step.parsed = ParseStep (text);
            }
            catch (const std::invalid_argument& e)
            {
                step.parseError = e.what();
            }

            step.text = std::move (text);
            command.steps.push_back (std::move (step));
        }
    }

    return prepared;
}

bool RequestEngine::RunCommandLocked (const std::string& name, std::vector<std::string>& items,
                                      std::string& innerRequest, std::string& body, RequestTarget* target)
{
    Require (m_commandColumns.command, "Command");
    const auto requestColumn = Require (m_commandColumns.request, "Request");
    Require (m_commandColumns.transform, "Transform");

    const auto found = m_preparedCommands.find (name);

    if (found == m_preparedCommands.end())
        return false;

    const auto& command = found->second;

    // The loader refuses such rows; a table installed otherwise fails here.
    if (! command.cellsError.empty())
        throw std::invalid_argument (command.cellsError);

    for (const auto& step : command.steps)
    {
        if (! step.parseError.empty())
            throw std::invalid_argument (step.parseError);

        ApplyParsedStepLocked (step.text, step.parsed, items);
    }

    const auto& cells = command.request;
    FormatRequestLocked (m_commands.rows[command.row][requestColumn], command.requestMayHaveSpec, items, cells.method,
                         cells.contentType.empty(), innerRequest, body);

    if (target != nullptr)
    {
        DefaultTargetLocked (*target);
        target->method = cells.method;
        target->contentType.assign (cells.contentType);

        if (! cells.url.empty())
        {
            target->url = FormatUrlLocked (cells.url, items);
            target->commandUrl = true;
        }
    }
    else if (! cells.url.empty())
    {
        // Whoever calls, a Url that cannot be made fails the expansion alike.
        FormatUrlLocked (cells.url, items);
    }

    return true;
}

void RequestEngine::FormatRequest (const std::string& request, const std::vector<std::string>& items,
                                   std::string& innerRequest, std::string& body) const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    FormatRequestLocked (request, MayHaveFormatSpec (request), items, HttpMethod::post, true, innerRequest, body);
}

void RequestEngine::FormatRequest (const std::string& request, const std::vector<std::string>& items, HttpMethod method,
                                   const std::string& contentType, std::string& innerRequest, std::string& body) const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    FormatRequestLocked (request, MayHaveFormatSpec (request), items, method, contentType.empty(), innerRequest, body);
}

void RequestEngine::FormatRequestLocked (const std::string& request, bool requestMayHaveSpec, const std::vector<std::string>& items,
                                         HttpMethod method, bool envelope, std::string& innerRequest, std::string& body) const
{
    if (! HttpMethodHasBody (method))
    {
        innerRequest.clear();
        body.clear();
        return;
    }

    if (items.size() == 2 || items.size() == 3)
    {
        if (requestMayHaveSpec)
            FormatItems<BoundedItem> (innerRequest, request, items);
        else
            FormatItems<fmt::string_view> (innerRequest, request, items);
    }

    if (m_boundary.empty() || ! envelope)
    {
        body = innerRequest;
    }
    else if (m_boundaryMayHaveSpec)
    {
        const BoundedItem inner { innerRequest };

        try
        {
            FormatBounded (body, m_boundary, fmt::make_format_args (inner), "request body");
        }
        catch (const fmt::format_error& e)
        {
            RethrowAsForStrings (e, [&] {
                const fmt::string_view plain (innerRequest.data(), innerRequest.size());
                char none[1];
                fmt::vformat_to_n (none, 0, fmt::string_view (m_boundary.data(), m_boundary.size()), fmt::make_format_args (plain));
            });
        }
    }
    else
    {
        const fmt::string_view inner (innerRequest.data(), innerRequest.size());
        FormatBounded (body, m_boundary, fmt::make_format_args (inner), "request body");
    }
}

std::string RequestEngine::FormatUrl (const std::string& url, const std::vector<std::string>& items) const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return FormatUrlLocked (url, items);
}

std::string RequestEngine::FormatUrlLocked (const std::string& url, const std::vector<std::string>& items) const
{
    // The Request text is left empty with another number of items; a URL cannot
    // be: the request would go to the wrong place.
    if (items.size() != 2 && items.size() != 3)
        throw std::invalid_argument ("the steps leave " + std::to_string (items.size()) + " items, but a Url is formatted with 2 or 3");

    std::string formatted;

    FormatItems<UrlItem> (formatted, url, items, "Url");

    if (! formatted.empty() && formatted[0] == '/')
    {
        const auto base = UrlSchemeAndAuthority (m_serviceUrl);

        if (base.empty())
            throw std::invalid_argument ("the Url " + MaskUrlPassword (formatted) + " is a path, but there is no Service URL to put it behind");

        return base + formatted;
    }

    if (const auto scheme = ServiceUrlScheme (formatted); scheme != "http" && scheme != "https")
        throw std::invalid_argument ("the Url \"" + MaskUrlPassword (formatted) + "\" is neither a path starting with / nor an http or https URL");

    return formatted;
}
} // namespace quillet
