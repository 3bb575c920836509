#include "check/ConfigurationCheck.h"

#include "config/CommandRequest.h"
#include "config/ConfigFiles.h"
#include "config/Csv.h"
#include "config/DeviceSettings.h"
#include "config/JsonSyntax.h"
#include "config/RequestHeaders.h"
#include "config/ServiceUrl.h"
#include "engine/RequestEngine.h"
#include "engine/TransformSteps.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace quillet
{
std::string ConfigurationProblem::ToString() const
{
    const auto where = line > 0 ? file + ":" + std::to_string (line) + ": " : file + ": ";
    return where + (severity == Severity::warning ? "warning: " : "") + text;
}

bool HasErrors (const std::vector<ConfigurationProblem>& problems) noexcept
{
    return std::any_of (problems.begin(), problems.end(), [] (const auto& p) { return p.severity == ConfigurationProblem::Severity::error; });
}

namespace
{
using Problems = std::vector<ConfigurationProblem>;
using Severity = ConfigurationProblem::Severity;

// The Param1 values a command is tried with: the distinct values of the map rows
// that name it, at most this many, and always the longest.
constexpr std::size_t kMaxParamSamples = 16;
constexpr int kMidiValues = 128;
constexpr int kSampleValue = 64;

void Warn (Problems& problems, const std::string& file, int line, std::string text)
{
    problems.push_back ({ file, line, std::move (text), Severity::warning });
}

// A table file read with the reader's own table rules, every faulty row reported.
struct CheckedTable
{
    std::string path;
    CsvNumberedRows numbered;
    bool usable = false; // header unique and every row as wide

    int HeaderLine() const { return numbered.lines.empty() ? 0 : numbered.lines.front(); }
    int Column (const char* name) const { return numbered.rows.empty() ? -1 : CsvFindColumn (numbered.rows.front(), name); }
    std::size_t RowCount() const { return numbered.rows.size(); }
    const std::string& Cell (std::size_t row, int column) const { return numbered.rows[row][(std::size_t) column]; }
    int Line (std::size_t row) const { return numbered.lines[row]; }
};

CheckedTable ReadTable (Problems& problems, const std::string& path)
{
    CheckedTable table;
    table.path = path;
    table.numbered = CsvReadNumberedRowsFromText (CsvReadFileText (path));
    const auto faults = CsvTableFaults (table.numbered.rows);

    for (const auto& fault : faults)
        problems.push_back ({ path, table.numbered.lines[fault.row], CsvFaultText (fault) });

    table.usable = faults.empty();
    return table;
}

// True when every column is there; each missing one is reported.
bool RequireColumns (Problems& problems, const CheckedTable& table, std::initializer_list<const char*> names)
{
    bool all = true;

    for (const auto* name : names)
    {
        if (table.Column (name) < 0)
        {
            problems.push_back ({ table.path, table.HeaderLine(), std::string ("Header not found: ") + name });
            all = false;
        }
    }

    return all;
}

bool ReadsItem (StepKind kind)
{
    return kind != StepKind::getState && kind != StepKind::unknown;
}

// The steps checked without running them: every step that does not parse, names
// no step, has a bad state index or a bad number list, or reads an item that does
// not exist at that point. The number of items they leave (starting from the two
// an expansion makes), or -1 when a step cannot run. readsParam1 tells whether a
// step reads item 1.
// What is wrong with a step's own arguments, if anything: the text, and whether
// the command fails when it runs (an unknown step only blanks its item).
struct StepFault
{
    std::string text;
    bool stopsTheCommand = true;
};

std::optional<StepFault> StepArgumentFault (const ParsedStep& parsed)
{
    switch (parsed.kind)
    {
        case StepKind::getState:
        case StepKind::setState:
        {
            const auto k = RequestEngine::SafeToInt (StateIndexText (parsed.name));

            if (k < 0 || k >= kStateFlagCount)
                return StepFault { "the state index is not a number from 0 to 98" };

            return std::nullopt;
        }
        case StepKind::valueTransform:
            try
            {
                const auto count = RequestEngine::ExtractNumbers (parsed.name).size();

                if (count != 2 && count != 5)
                    return StepFault { "needs 2 or 5 numbers, found " + std::to_string (count) };
            }
            catch (const std::exception& e)
            {
                return StepFault { "a number is out of range (" + std::string (e.what()) + ")" };
            }

            return std::nullopt;
        case StepKind::unknown:
            return StepFault { "unknown step name \"" + parsed.name + "\" (it would blank its item)", false };
        case StepKind::valueToFader:
        case StepKind::valueToFreq:
        case StepKind::decrement:
        case StepKind::increment:
        case StepKind::negate:
        case StepKind::addVarA:
            break;
    }

    return std::nullopt;
}

int CheckSteps (Problems& problems, const std::string& path, int line, const std::string& command, const std::string& transform,
                bool& readsParam1)
{
    int items = 2;
    bool runs = true;

    for (const auto& step : SplitSteps (transform))
    {
        const auto where = "command " + command + ", step \"" + step + "\": ";
        ParsedStep parsed;

        try
        {
            parsed = ParseStep (step);
        }
        catch (const std::exception& e)
        {
            problems.push_back ({ path, line, where + e.what() });
            return -1;
        }

        if (const auto fault = StepArgumentFault (parsed))
        {
            problems.push_back ({ path, line, where + fault->text });
            runs = runs && ! fault->stopsTheCommand;
        }

        // A step that reads an item needs it; one that writes past the last makes it.
        if (ReadsItem (parsed.kind))
        {
            readsParam1 = readsParam1 || parsed.index == 1;

            if ((int) parsed.index >= items)
            {
                problems.push_back ({ path, line, where + "reads item " + std::to_string (parsed.index) + ", but there are only " + std::to_string (items) + " items at this step" });
                runs = false;
            }
        }
        else if ((int) parsed.index >= items)
        {
            ++items;
        }
    }

    return runs ? items : -1;
}

// What the map says of one command: the Param1 values its rows give.
struct CommandUse
{
    std::vector<int> params;
    int longestParam = 0;
};

std::size_t TextLength (int value) { return std::to_string (value).size(); }

// The command's steps run by the engine for every Value from 0 to 127 with each
// sample Param1: the first failure, or the items of a sample run and the longest
// text each item position took.
struct Simulation
{
    std::string failure;
    std::vector<std::string> sample;
    std::vector<std::string> longest;
};

Simulation Simulate (const std::string& transform, const CommandUse* use, bool readsParam1)
{
    std::vector<int> params { 0 };

    if (use != nullptr)
    {
        params = readsParam1 ? use->params : std::vector<int>();

        if (std::find (params.begin(), params.end(), use->longestParam) == params.end())
            params.push_back (use->longestParam);
    }

    Simulation simulation;
    RequestEngine engine;

    for (const auto param : params)
    {
        for (int value = 0; value < kMidiValues; ++value)
        {
            std::vector<std::string> items { std::to_string (value), std::to_string (param) };

            try
            {
                engine.ApplyTransforms (transform, items);
            }
            catch (const std::exception& e)
            {
                simulation.failure = "the steps fail for Value " + std::to_string (value) + " and Param1 " + std::to_string (param) + ": " + e.what();
                return simulation;
            }

            simulation.longest.resize (std::max (simulation.longest.size(), items.size()));

            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].size() > simulation.longest[i].size())
                    simulation.longest[i] = items[i];

            if (value == kSampleValue && simulation.sample.empty())
                simulation.sample = items;
        }
    }

    return simulation;
}

// The error the engine raises formatting the text with the items, or empty text;
// the inner request made is left in inner.
std::string FormatError (const RequestEngine& engine, const std::string& request, const std::vector<std::string>& items,
                         const CommandRequestCells& cells, std::string& inner)
{
    try
    {
        std::string body;
        engine.FormatRequest (request, items, cells.method, cells.contentType, inner, body);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }

    return {};
}

std::string Shortened (const std::string& text)
{
    constexpr std::size_t kShown = 120;
    return text.size() <= kShown ? text : text.substr (0, kShown) + "...";
}

// What DC.csv gives: each key's value and line; empty paths when a file key is
// missing or its file cannot be read.
struct DeviceConfigCheck
{
    std::map<std::string, std::pair<std::string, int>> values; // key -> value, line
    std::string mapPath, commandPath;
    std::string serviceUrl;
};

DeviceConfigCheck CheckDeviceConfig (Problems& problems, const std::string& dc)
{
    DeviceConfigCheck result;
    const auto rows = CsvReadNumberedRowsFromText (CsvReadFileText (dc));
    std::set<std::size_t> faulty;

    for (const auto& fault : CsvKeyValueFaults (rows.rows))
    {
        problems.push_back ({ dc, rows.lines[fault.row], CsvFaultText (fault) });
        faulty.insert (fault.row);
    }

    std::set<std::string> keys;

    for (std::size_t i = 0; i < rows.rows.size(); ++i)
    {
        if (! rows.rows[i].empty())
            keys.insert (rows.rows[i][0]);

        if (faulty.count (i) == 0)
            result.values.emplace (rows.rows[i][0], std::make_pair (rows.rows[i][1], rows.lines[i]));
    }

    for (const auto* key : { "Service", "MapFile", "CommandFile" })
        if (keys.count (key) == 0)
            problems.push_back ({ dc, 0, std::string ("Key not found: ") + key });

    if (const auto service = result.values.find ("Service"); service != result.values.end())
    {
        const auto& [url, line] = service->second;
        result.serviceUrl = url;

        if (url.empty())
            problems.push_back ({ dc, line, "the Service URL is empty, so every post would fail" });
        else if (! IsServiceSchemeAllowed (url))
            problems.push_back ({ dc, line, "the Service URL " + MaskUrlPassword (url) + " uses \"" + ServiceUrlScheme (url) + "\": only " + kServiceProtocols + " are sent" });
    }

    const auto folder = FolderPart (dc);

    // The optional keys, read as the loader reads them; rows the reader refused are
    // reported already.
    CsvRows usable;
    std::vector<int> usableLines;

    for (std::size_t i = 0; i < rows.rows.size(); ++i)
    {
        if (faulty.count (i) == 0)
        {
            usable.push_back (rows.rows[i]);
            usableLines.push_back (rows.lines[i]);
        }
    }

    DeviceSettings settings;

    for (const auto& problem : ReadDeviceSettings (usable, folder, settings))
        problems.push_back ({ dc, usableLines[problem.row], problem.text });

    if (const auto caFile = result.values.find ("CaFile"); caFile != result.values.end() && ! caFile->second.first.empty())
        if (const auto service = result.values.find ("Service"); service != result.values.end() && ServiceUrlScheme (service->second.first) != "https")
            Warn (problems, dc, caFile->second.second, "CaFile is set, but the Service URL is not https, so it is not used");

    if (result.values.count ("MapFile") == 0 || result.values.count ("CommandFile") == 0)
        return result;

    result.mapPath = ResolveConfigPath (folder, result.values["MapFile"].first);
    result.commandPath = ResolveConfigPath (folder, result.values["CommandFile"].first);

    if (const auto problem = ConfigFileProblem ("Map", result.mapPath); ! problem.empty())
    {
        problems.push_back ({ dc, result.values["MapFile"].second, problem });
        result.mapPath.clear();
    }

    if (const auto problem = ConfigFileProblem ("Command", result.commandPath); ! problem.empty())
    {
        problems.push_back ({ dc, result.values["CommandFile"].second, problem });
        result.commandPath.clear();
    }

    return result;
}

// The MIDI map: its columns, the rows an earlier row shadows, and, once the
// command names are known, Actions that name none. Gathers which commands the
// rows use with which Param1 values.
struct MapCheck
{
    bool readable = false; // the map's rows and Action column can be trusted
    std::unordered_map<std::string, CommandUse> uses;
};

MapCheck CheckMidiMap (Problems& problems, const CheckedTable& map, const std::optional<std::set<std::string>>& commandNames)
{
    MapCheck result;
    const auto columnsThere = RequireColumns (problems, map, { "Channel", "Type", "Controller #", "Value", "Action", "Param1", "Param2" });

    if (! map.usable || ! columnsThere)
        return result;

    result.readable = true;
    const auto channel = map.Column ("Channel"), type = map.Column ("Type"), controller = map.Column ("Controller #");
    const auto value = map.Column ("Value"), action = map.Column ("Action"), param1 = map.Column ("Param1");

    // First match wins: a row is shadowed by the first earlier row with its
    // channel, type and controller whose Value is "-" or its own.
    std::unordered_map<std::string, int> anyValueLine, exactLine;

    for (std::size_t j = 1; j < map.RowCount(); ++j)
    {
        const auto line = map.Line (j);
        const auto& name = map.Cell (j, action);

        if (commandNames.has_value() && (name.empty() || name[0] != '_') && commandNames->count (name) == 0)
            Warn (problems, map.path, line, "the Action \"" + name + "\" names no command, so this row sends nothing");

        auto key = map.Cell (j, channel) + '\x1f' + map.Cell (j, type) + '\x1f' + map.Cell (j, controller);
        const auto& valueText = map.Cell (j, value);
        const auto anyValue = anyValueLine.find (key);
        const auto exactKey = key + '\x1f' + valueText;
        const auto exact = exactLine.find (exactKey);
        const auto shadowLine = std::min (anyValue != anyValueLine.end() ? anyValue->second : INT_MAX,
                                          exact != exactLine.end() ? exact->second : INT_MAX);

        if (shadowLine != INT_MAX)
            Warn (problems, map.path, line, "this row never acts: the row at line " + std::to_string (shadowLine) + " matches every message it matches");

        if (valueText == "-")
            anyValueLine.emplace (std::move (key), line);

        exactLine.emplace (exactKey, line);

        auto& use = result.uses[name];
        const auto param = RequestEngine::SafeToInt (map.Cell (j, param1));

        if (use.params.size() < kMaxParamSamples && std::find (use.params.begin(), use.params.end(), param) == use.params.end())
            use.params.push_back (param);

        if (use.params.size() == 1 || TextLength (param) > TextLength (use.longestParam))
            use.longestParam = param;
    }

    return result;
}

// The command names of the file, or nothing when the file cannot say which
// commands exist.
std::optional<std::set<std::string>> CommandNames (const CheckedTable& commands)
{
    const auto command = commands.Column ("Command");

    if (! commands.usable)
        return std::nullopt;

    std::set<std::string> names;

    if (command >= 0)
        for (std::size_t i = 1; i < commands.RowCount(); ++i)
            names.insert (commands.Cell (i, command));

    return names;
}

void CheckBoundary (Problems& problems, const CheckedTable& commands, RequestEngine& engine, const std::string& serviceUrl,
                    bool envelopeUsed)
{
    const auto command = commands.Column ("Command"), request = commands.Column ("Request");

    for (std::size_t i = 1; i < commands.RowCount(); ++i)
    {
        if (commands.Cell (i, command) != "Boundary")
            continue;

        const auto boundary = DecodeBoundaryEscapes (commands.Cell (i, request));
        const auto line = commands.Line (i);
        engine.Install ({}, {}, boundary, serviceUrl);
        std::string inner;

        if (const auto error = FormatError (engine, "{}", { "", "" }, {}, inner); ! error.empty())
        {
            problems.push_back ({ commands.path, line, "the Boundary text is refused: " + error });
            engine.Install ({}, {}, {}, serviceUrl);
        }

        const auto end = boundary.find_last_not_of (" \t\r\n");

        if (envelopeUsed && (end == std::string::npos || end < 1 || boundary.compare (end - 1, 2, "--") != 0))
            Warn (problems, commands.path, line,
                  "the Boundary text does not end with the closing delimiter of multipart (its last line should be the boundary "
                  "followed by \"--\"); strict servers refuse such bodies");

        return;
    }

    problems.push_back ({ commands.path, 0, "Now row found with a value of Boundary in column named: Command" });
}

// A command row's optional cells and the request template they give: the Request
// cell, or its request file's content. False after reporting what the loader
// would refuse.
bool ReadCommandRequest (Problems& problems, const CheckedTable& commands, std::size_t row, const std::string& folder,
                         CommandRequestCells& cells, std::string& requestText)
{
    const auto line = commands.Line (row);

    if (const auto problem = ReadCommandRequestCells (commands.numbered.rows[row], CommandRequestColumns::Find (commands.numbered.rows[0]), cells);
        ! problem.empty())
    {
        problems.push_back ({ commands.path, line, problem });
        return false;
    }

    if (cells.requestFile.empty())
    {
        requestText = commands.Cell (row, commands.Column ("Request"));
        return true;
    }

    if (const auto problem = ReadRequestFile (ResolveConfigPath (folder, cells.requestFile), requestText); ! problem.empty())
    {
        problems.push_back ({ commands.path, line, problem });
        return false;
    }

    return true;
}

// The command's Url made with the sample items and with the longest ones.
void CheckUrl (Problems& problems, const CheckedTable& commands, int line, const std::string& name, const RequestEngine& engine,
               const std::string& url, const Simulation& simulation)
{
    for (const auto* items : { &simulation.sample, &simulation.longest })
    {
        try
        {
            engine.FormatUrl (url, *items);
        }
        catch (const std::exception& e)
        {
            problems.push_back ({ commands.path, line, "command " + name + ": the Url is refused" + (items == &simulation.longest ? " with the longest items the steps make: " : ": ") + e.what() });
            return;
        }
    }
}

// The command file: its Boundary text and every command, run through the engine's
// own steps and formatting.
// True when a command row sends the multipart envelope: a method with a body and
// no ContentType of its own.
bool SendsEnvelope (const CheckedTable& commands)
{
    const auto columns = CommandRequestColumns::Find (commands.numbered.rows[0]);
    const auto command = commands.Column ("Command");

    for (std::size_t i = 1; i < commands.RowCount(); ++i)
    {
        CommandRequestCells cells;

        if (commands.Cell (i, command) != "Boundary" && ReadCommandRequestCells (commands.numbered.rows[i], columns, cells).empty()
            && HttpMethodHasBody (cells.method) && cells.contentType.empty())
            return true;
    }

    return false;
}

// A command's request text, formatted with the sample items and with the longest
// the steps make, and read as JSON where it is meant to be JSON.
void CheckRequestText (Problems& problems, const CheckedTable& commands, int line, const std::string& name, RequestEngine& engine,
                       const std::string& text, const CommandRequestCells& cells, const Simulation& simulation, int items)
{
    std::string inner;

    if (const auto error = FormatError (engine, text, simulation.sample, cells, inner); ! error.empty())
    {
        problems.push_back ({ commands.path, line, "command " + name + ": the Request text is refused with " + std::to_string (items) + " items: " + error });
        return;
    }

    std::string longestInner;

    if (const auto error = FormatError (engine, text, simulation.longest, cells, longestInner); ! error.empty())
        problems.push_back ({ commands.path, line, "command " + name + ": with the longest items the steps make, " + error });

    // A device that asked for JSON refuses anything else: an error. In a
    // multipart field it is a likely mistake.
    if (IsJsonContentType (cells.contentType))
    {
        if (const auto error = JsonSyntaxError (inner); ! error.empty())
            problems.push_back ({ commands.path, line, "command " + name + ": the request " + Shortened (inner) + " is not valid JSON (" + error + "), but its ContentType is " + cells.contentType });
    }
    else if (const auto start = inner.find_first_not_of (" \t\r\n"); start != std::string::npos && inner[start] == '{')
    {
        if (const auto error = JsonSyntaxError (inner); ! error.empty())
            Warn (problems, commands.path, line, "command " + name + ": the request " + Shortened (inner) + " is not valid JSON (" + error + ")");
    }
}

void CheckCommands (Problems& problems, const CheckedTable& commands, const MapCheck& map, const std::string& folder,
                    const std::string& serviceUrl)
{
    if (! RequireColumns (problems, commands, { "Command", "Request", "Transform" }) || ! commands.usable)
        return;

    // The Boundary text matters only when a command sends the multipart envelope.
    const auto command = commands.Column ("Command"), transform = commands.Column ("Transform");
    RequestEngine engine;
    CheckBoundary (problems, commands, engine, serviceUrl, SendsEnvelope (commands));

    std::unordered_set<std::string> seenNames;

    for (std::size_t i = 1; i < commands.RowCount(); ++i)
    {
        const auto& name = commands.Cell (i, command);
        const auto line = commands.Line (i);

        if (name == "Boundary")
            continue; // its other cells are not used

        // The loader refuses any row whose optional cells it cannot use, also a
        // repeated name's.
        CommandRequestCells cells;
        std::string text;

        if (! ReadCommandRequest (problems, commands, i, folder, cells, text) || ! seenNames.insert (name).second)
            continue; // a repeated name never runs

        const auto use = map.uses.find (name);
        const CommandUse* commandUse = use != map.uses.end() ? &use->second : nullptr;

        if (map.readable && commandUse == nullptr)
            Warn (problems, commands.path, line, "command " + name + " is not used by any map row");

        const auto method = HttpMethodName (cells.method);

        if (! HttpMethodHasBody (cells.method) && ! cells.contentType.empty())
            Warn (problems, commands.path, line, "command " + name + ": a " + method + " request carries no body, so its ContentType is not sent");

        bool readsParam1 = false;
        const auto items = CheckSteps (problems, commands.path, line, name, commands.Cell (i, transform), readsParam1);

        if (items < 0)
            continue;

        if (items > 3)
        {
            problems.push_back ({ commands.path, line, "command " + name + ": the steps leave " + std::to_string (items) + " items, so the inner request is always empty" });
            continue;
        }

        const auto simulation = Simulate (commands.Cell (i, transform), commandUse, readsParam1);

        if (! simulation.failure.empty())
        {
            problems.push_back ({ commands.path, line, "command " + name + ": " + simulation.failure });
            continue;
        }

        if (! cells.url.empty())
            CheckUrl (problems, commands, line, name, engine, cells.url, simulation);

        if (! HttpMethodHasBody (cells.method))
            continue;

        CheckRequestText (problems, commands, line, name, engine, text, cells, simulation, items);
    }
}
} // namespace

std::vector<ConfigurationProblem> CheckConfiguration (const std::string& deviceConfigFilePath)
{
    Problems problems;

    if (const auto problem = ConfigFileProblem ("Device config", deviceConfigFilePath); ! problem.empty())
    {
        problems.push_back ({ deviceConfigFilePath, 0, problem });
        return problems;
    }

    const auto dc = CheckDeviceConfig (problems, deviceConfigFilePath);
    Problems commandProblems, mapProblems;
    std::optional<CheckedTable> commands, map;
    std::optional<std::set<std::string>> commandNames;

    if (! dc.commandPath.empty())
    {
        commands = ReadTable (commandProblems, dc.commandPath);
        commandNames = CommandNames (*commands);
    }

    MapCheck mapCheck;

    if (! dc.mapPath.empty())
    {
        map = ReadTable (mapProblems, dc.mapPath);
        mapCheck = CheckMidiMap (mapProblems, *map, commandNames);
    }

    if (commands.has_value())
        CheckCommands (commandProblems, *commands, mapCheck, FolderPart (deviceConfigFilePath), dc.serviceUrl);

    problems.insert (problems.end(), commandProblems.begin(), commandProblems.end());
    problems.insert (problems.end(), mapProblems.begin(), mapProblems.end());
    return problems;
}
} // namespace quillet
