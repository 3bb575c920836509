#pragma once

#include "config/CommandRequest.h"
#include "config/Csv.h"
#include "config/RequestHeaders.h"
#include "config/ServiceUrl.h"
#include "engine/TransformSteps.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace juce
{
class MidiMessage;
}

namespace quillet
{
/** False when no replacement field of the {fmt} text can carry a specification (no
    ':' inside any field), so the items may go to {fmt} as plain strings: no width
    or precision can be asked for. True otherwise, also for a text {fmt} will
    refuse. Any thread. */
bool MayHaveFormatSpec (std::string_view format) noexcept;

/** The 99 persistent on/off flags that Transform steps read and set. */
using StateFlags = std::array<std::uint8_t, kStateFlagCount>;

/** Width and precision above this in a Request or Boundary field are refused
    before formatting: the texts come from the user's files, and "{:2147483647}"
    would ask for gigabytes. */
inline constexpr int kMaxFormatWidth = 4096;

/** A request or body larger than this is refused, never built in full: one MIDI
    message must not make megabytes of traffic, memory and log. */
inline constexpr std::size_t kMaxRequestBytes = 1024 * 1024;

/** Where and how one request goes: the method, URL and content type its command's
    optional cells give, and what requests to each origin carry, all as installed
    together. */
struct RequestTarget
{
    HttpMethod method = HttpMethod::post;
    std::string url;                               ///< the Service URL, or the command's Url formatted and resolved
    bool commandUrl = false;                       ///< the command's Url cell gave url
    std::string contentType;                       ///< empty: the multipart envelope and its fixed header
    std::shared_ptr<const OriginSettings> origins; ///< headers and TLS settings by origin

    /** A multipart POST to the Service URL, as every request was before commands
        could choose: sent and logged exactly as then, unless headers are set. */
    bool IsDefault() const noexcept { return method == HttpMethod::post && ! commandUrl && contentType.empty(); }
};

/** How a request that is not the default is shown: the method and the URL (its
    password masked), "PUT http://192.168.1.50/api/lights/3"; empty text for the
    default target. Allocates. */
std::string DescribeTarget (const RequestTarget& target);

/** From one MIDI message to one request: the engine's own copies of the MIDI map,
    the command table and the Boundary text, the state that expansions read and
    write (the 99 state flags and VarA), and the service URL the request goes to.

    Threads: the audio thread (posting), the message thread (the events table and
    configuration reloads). The engine's one mutex guards all of it, and every
    public operation takes it for its whole run, so a reload never replaces the
    tables while a request is built from them. Holders of the mutex only copy, swap
    or expand text; none does I/O under it. The mutex is never lent out.

    Errors are raised, never caught here: std::invalid_argument and
    std::out_of_range with the texts of the CSV reader and of the steps, and
    fmt::format_error for Request and Boundary texts. All operations allocate. */
class RequestEngine
{
public:
    RequestEngine() = default;
    RequestEngine (const RequestEngine&) = delete;
    RequestEngine& operator= (const RequestEngine&) = delete;

    /** Replaces the tables, the Boundary text and the service URL in one step, so
        that no request is ever built from the new tables and sent to the old URL
        or the other way round. Message thread. The caller builds the copies; under
        the lock they are only swapped in, and the old ones are freed after the
        lock is released. The state flags and VarA stay. */
    void Install (CsvCompactTable midiMap, CsvTable commands, std::string boundary, std::string serviceUrl, TlsSettings tls = {},
                  const std::vector<HeaderSetting>& headers = {});

    /** The service URL requests go to; any thread. */
    std::string GetServiceUrl() const;

    /** A copy of the state flags; any thread. */
    StateFlags GetStateFlags() const;

    /** VarA; any thread. */
    std::int32_t GetVarA() const;

    /** Sets the 99 state flags and VarA to 0; any thread. */
    void ClearState();

    /** The first map row that matches the message: true with its Action cell in
        action and the row in row; false (action untouched) when none matches or no
        map is loaded. Raises "Header not found: <column>" for a missing column. */
    bool FindMapAction (const juce::MidiMessage& message, std::string& action, std::vector<std::string>& row) const;

    /** Expands the message into the inner request and the body. True when the map
        row names an internal action ("_...") or a command; outputs the expansion
        does not reach keep what the caller passed. Changes the state flags and VarA
        as the steps say, whoever calls. */
    bool BuildRequest (const juce::MidiMessage& message, std::string& action, std::string& innerRequest, std::string& body);

    /** As above, also giving where and how the request goes: the command's method,
        URL (the Service URL unless its Url cell gives one) and content type, with the
        headers and TLS settings of the same configuration, read in the same step as
        the tables. Reuses the target's strings. Raises, besides the errors above,
        what FormatUrl raises. */
    bool BuildRequest (const juce::MidiMessage& message, std::string& action, std::string& innerRequest, std::string& body,
                       RequestTarget& target);

    /** As BuildRequest, with the same results and errors, but run on a copy of the
        state flags and VarA: the engine's state is as before afterwards (also
        _SetVarA leaves VarA alone). For showing what a message would send. */
    bool PreviewRequest (const juce::MidiMessage& message, std::string& action, std::string& innerRequest, std::string& body);
    bool PreviewRequest (const juce::MidiMessage& message, std::string& action, std::string& innerRequest, std::string& body,
                         RequestTarget& target);

    /** Runs the first command row named name on the items; false when there is none. */
    bool RunCommand (const std::string& name, std::vector<std::string>& items, std::string& innerRequest, std::string& body);

    /** Formats the Request text with two or three items into the inner request (left
        as it is for any other count) and wraps it with the Boundary text. */
    void FormatRequest (const std::string& request, const std::vector<std::string>& items,
                        std::string& innerRequest, std::string& body) const;

    /** The same for a command with the given method and content type: GET and
        DELETE leave both texts empty (they carry no body), and with a content type
        the body is the inner request itself, without the Boundary text. */
    void FormatRequest (const std::string& request, const std::vector<std::string>& items, HttpMethod method,
                        const std::string& contentType, std::string& innerRequest, std::string& body) const;

    /** A command's Url text formatted with two or three items, each percent-encoded
        (RFC 3986: unreserved characters stay) after its field's format options have
        applied, under the width and size bounds of the Request text, then resolved:
        a result starting with '/' is put behind the Service URL's scheme and
        authority; any other must be an absolute http or https URL. Raises
        fmt::format_error and std::length_error as FormatRequest does, and
        std::invalid_argument for any other item count or a result that is no such URL. */
    std::string FormatUrl (const std::string& url, const std::vector<std::string>& items) const;

    /** Applies the ';'-separated steps of a Transform text (see SplitSteps) in
        order. Not transactional: steps before a failing one keep their effects. */
    void ApplyTransforms (const std::string& transform, std::vector<std::string>& items);

    /** Applies one step of the form D=Name. */
    void ApplyTransform (const std::string& step, std::vector<std::string>& items);

    /** The text read as std::stoi reads it, or -1 when that fails. Never raises. */
    static int SafeToInt (const std::string& text) noexcept;

    /** Every match of -?\d+(\.\d+)? in the text, left to right, read by std::stod
        (which raises std::out_of_range for a number beyond a double). Linear time. */
    static std::vector<double> ExtractNumbers (const std::string& text);

    /** The number of data rows of the installed MIDI map (0 before the first install). */
    std::int32_t GetMidiMapRowCount() const;

    /** The number of data rows of the installed command table. */
    std::int32_t GetCommandRowCount() const;

    /** The header row of the installed MIDI map; empty before the first install. */
    std::vector<std::string> GetMidiMapHeader() const;

    /** The installed Boundary text. */
    std::string GetBoundary() const;

private:
    // Column positions, found once per installed configuration; -1 when missing.
    struct MapColumns
    {
        int channel = -1, type = -1, controller = -1, value = -1, action = -1, param1 = -1, param2 = -1;
    };

    struct CommandColumns
    {
        int command = -1, request = -1, transform = -1;
    };

    // The MIDI map's four matched cells of every data row as small integers, made
    // once per install, and for each combination of them the first data row that
    // holds it: a lookup is two hash finds whatever the size of the map, the first
    // matching row still wins and texts still compare exactly.
    struct MatchIndex
    {
        static constexpr int kAnyValue = -1;    // a Value cell of "-"
        static constexpr int kUnknownText = -2; // a message text no cell holds

        using Key = std::array<int, 4>; // channel, type, controller, value

        struct KeyHash
        {
            std::size_t operator() (const Key& key) const noexcept;
        };

        std::unordered_map<std::string, int> ids;
        std::unordered_map<Key, std::size_t, KeyHash> firstRow; // row index in the table, from 1

        int IdOf (const std::string& text) const;

        // The first row holding the key, 0 for none.
        std::size_t FirstRowOf (const Key& key) const;
    };

    static MatchIndex BuildMatchIndex (const CsvCompactTable& midiMap, const MapColumns& columns);

    // A command's Transform text cut into steps and each step read, once per
    // install. A step that cannot be read keeps its error and raises it when it is
    // reached, as reading it then would have: the steps before it still run.
    struct PreparedStep
    {
        std::string text;
        ParsedStep parsed;
        std::string parseError; // empty when the step reads
    };

    struct PreparedCommand
    {
        std::size_t row = 0; // in the command table, from 1
        std::vector<PreparedStep> steps;
        bool requestMayHaveSpec = true; // see MayHaveFormatSpec
        CommandRequestCells request;    // the optional cells
        std::string cellsError;         // raised when the command runs: its optional cells cannot be read
    };

    // The first row of every command name; empty when a command column is missing.
    using PreparedCommands = std::unordered_map<std::string, PreparedCommand>;
    static PreparedCommands PrepareCommands (const CsvTable& commands, const CommandColumns& columns);

    // The row index in m_midiMap of the first matching data row, 0 for none.
    // Raises "Header not found: " for a missing matching column.
    std::size_t FindMatchingRowLocked (const juce::MidiMessage& message, std::string* valueText) const;
    bool BuildRequestLocked (const juce::MidiMessage& message, std::string& action, std::string& innerRequest, std::string& body,
                             RequestTarget* target);
    bool RunCommandLocked (const std::string& name, std::vector<std::string>& items, std::string& innerRequest, std::string& body,
                           RequestTarget* target);
    void FormatRequestLocked (const std::string& request, bool requestMayHaveSpec, const std::vector<std::string>& items,
                              HttpMethod method, bool envelope, std::string& innerRequest, std::string& body) const;
    std::string FormatUrlLocked (const std::string& url, const std::vector<std::string>& items) const;
    // The target of a request to the Service URL, as installed.
    void DefaultTargetLocked (RequestTarget& target) const;
    void ApplyTransformsLocked (const std::string& transform, std::vector<std::string>& items);
    void ApplyTransformLocked (const std::string& step, std::vector<std::string>& items);
    void ApplyParsedStepLocked (const std::string& step, const ParsedStep& parsed, std::vector<std::string>& items);

    mutable std::mutex m_mutex;
    CsvCompactTable m_midiMap; // compact: a map can have millions of rows
    CsvTable m_commands;
    std::string m_boundary;
    bool m_boundaryMayHaveSpec = false; // see MayHaveFormatSpec
    MapColumns m_mapColumns;
    CommandColumns m_commandColumns;
    MatchIndex m_matchIndex;
    PreparedCommands m_preparedCommands;
    StateFlags m_stateFlags {};
    std::int32_t m_varA = 0;
    std::string m_serviceUrl;
    TlsSettings m_tls;
    std::shared_ptr<const OriginSettings> m_origins = std::make_shared<const OriginSettings>();
};
} // namespace quillet
