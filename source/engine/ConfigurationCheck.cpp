#include "engine/ConfigurationCheck.h"

#include "config/ConfigFiles.h"
#include "config/Csv.h"
#include "config/ServiceUrl.h"
#include "engine/RequestEngine.h"
#include "engine/TransformSteps.h"
#include "platform/Platform.h"

#include <map>
#include <optional>
#include <set>

namespace quillet
{
std::string ConfigurationProblem::ToString() const
{
    return line > 0 ? file + ":" + std::to_string (line) + ": " + text : file + ": " + text;
}

namespace
{
using Problems = std::vector<ConfigurationProblem>;

// A table file checked with the reader's own table rules, every faulty row reported.
struct CheckedTable
{
    CsvNumberedRows numbered;
    bool usable = false; // header unique and every row as wide

    int HeaderLine() const { return numbered.lines.empty() ? 0 : numbered.lines.front(); }
    const CsvRow& Header() const
    {
        static const CsvRow none;
        return numbered.rows.empty() ? none : numbered.rows.front();
    }
    bool Has (const char* name) const { return CsvFindColumn (Header(), name) >= 0; }
    const std::string& Cell (std::size_t row, const char* name) const { return numbered.rows[row][(std::size_t) CsvFindColumn (Header(), name)]; }
};

std::string WithDetail (const CsvFault& fault)
{
    return fault.detail.empty() ? fault.text : fault.text + " (" + fault.detail + ")";
}

CheckedTable CheckTable (Problems& problems, const std::string& path)
{
    CheckedTable table;
    table.numbered = CsvReadNumberedRowsFromText (CsvReadFileText (path));
    const auto faults = CsvTableFaults (table.numbered.rows);

    for (const auto& fault : faults)
        problems.push_back ({ path, table.numbered.lines[fault.row], WithDetail (fault) });

    table.usable = faults.empty();
    return table;
}

void RequireColumns (Problems& problems, const std::string& path, const CheckedTable& table,
                     std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        if (! table.Has (name))
            problems.push_back ({ path, table.HeaderLine(), std::string ("Header not found: ") + name });
}

// Checks the steps without running them; returns the number of items they leave
// (starting from the two an expansion makes), or -1 when a step cannot run.
int CheckSteps (Problems& problems, const std::string& path, int line, const std::string& command, const std::string& transform)
{
    int items = 2;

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

        switch (parsed.kind)
        {
            case StepKind::getState:
            case StepKind::setState:
            {
                const auto k = RequestEngine::SafeToInt (StateIndexText (parsed.name));

                if (k < 0 || k >= kStateFlagCount)
                    problems.push_back ({ path, line, where + "the state index is not a number from 0 to 98" });

                break;
            }
            case StepKind::valueTransform:
                try
                {
                    const auto count = RequestEngine::ExtractNumbers (parsed.name).size();

                    if (count != 2 && count != 5)
                        problems.push_back ({ path, line, where + "needs 2 or 5 numbers, found " + std::to_string (count) });
                }
                catch (const std::exception& e)
                {
                    problems.push_back ({ path, line, where + "a number is out of range (" + e.what() + ")" });
                }

                break;
            case StepKind::unknown:
                problems.push_back ({ path, line, where + "unknown step name \"" + parsed.name + "\" (it would blank its item)" });
                break;
            case StepKind::valueToFader:
            case StepKind::valueToFreq:
            case StepKind::decrement:
            case StepKind::increment:
            case StepKind::negate:
            case StepKind::addVarA:
                break;
        }

        if ((int) parsed.index >= items)
            ++items;
    }

    return items;
}

// The error {fmt} gives for the text with itemCount items, or empty text. Request
// texts are tried without a Boundary, the Boundary on its own.
std::string FormatError (const std::string& request, const std::string& boundary, int itemCount)
{
    try
    {
        RequestEngine engine;
        engine.Install ({}, {}, boundary);
        std::string inner, body;
        engine.FormatRequest (request, std::vector<std::string> ((std::size_t) itemCount, "0"), inner, body);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }

    return {};
}

// What DC.csv gives: each key's value and line; empty paths when a file key is missing.
struct DeviceConfigCheck
{
    std::map<std::string, std::pair<std::string, int>> values; // key -> value, line
    std::string mapPath, commandPath;
};

DeviceConfigCheck CheckDeviceConfig (Problems& problems, const std::string& dc)
{
    DeviceConfigCheck result;
    const auto rows = CsvReadNumberedRowsFromText (CsvReadFileText (dc));
    std::set<std::size_t> faulty;

    for (const auto& fault : CsvKeyValueFaults (rows.rows))
    {
        problems.push_back ({ dc, rows.lines[fault.row], WithDetail (fault) });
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

    if (const auto service = result.values.find ("Service"); service != result.values.end() && ! IsServiceSchemeAllowed (service->second.first))
        problems.push_back ({ dc, service->second.second, "the Service URL " + MaskUrlPassword (service->second.first) + " uses \"" + ServiceUrlScheme (service->second.first) + "\": only " + kServiceProtocols + " are sent" });

    if (result.values.count ("MapFile") == 0 || result.values.count ("CommandFile") == 0)
        return result;

    const auto folder = FolderPart (dc);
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

// The command file, its Boundary text and every command. Returns the command
// names, or nothing when the file cannot say which commands exist.
std::optional<std::set<std::string>> CheckCommandFile (Problems& problems, const std::string& path)
{
    const auto commands = CheckTable (problems, path);
    RequireColumns (problems, path, commands, { "Command", "Request", "Transform" });

    if (! commands.usable)
        return std::nullopt;

    if (! commands.Has ("Command") || ! commands.Has ("Request"))
        return std::set<std::string>();

    std::set<std::string> names;
    std::size_t boundaryRow = 0;

    for (std::size_t i = 1; i < commands.numbered.rows.size(); ++i)
    {
        names.insert (commands.Cell (i, "Command"));

        if (boundaryRow == 0 && commands.Cell (i, "Command") == "Boundary")
            boundaryRow = i;
    }

    if (boundaryRow == 0)
    {
        problems.push_back ({ path, 0, "Now row found with a value of Boundary in column named: Command" });
    }
    else
    {
        const auto error = FormatError ("{}", DecodeBoundaryEscapes (commands.Cell (boundaryRow, "Request")), 2);

        if (! error.empty())
            problems.push_back ({ path, commands.numbered.lines[boundaryRow], "the Boundary text is refused by {fmt}: " + error });
    }

    if (! commands.Has ("Transform"))
        return names;

    std::set<std::string> seenNames;

    for (std::size_t i = 1; i < commands.numbered.rows.size(); ++i)
    {
        const auto& name = commands.Cell (i, "Command");
        const auto line = commands.numbered.lines[i];

        if (name == "Boundary" || ! seenNames.insert (name).second)
            continue; // the Boundary row's other cells are not used; a repeated name never runs

        const auto items = CheckSteps (problems, path, line, name, commands.Cell (i, "Transform"));

        if (items == 2 || items == 3)
        {
            const auto error = FormatError (commands.Cell (i, "Request"), {}, items);

            if (! error.empty())
                problems.push_back ({ path, line, "command " + name + ": the Request text is refused by {fmt} with " + std::to_string (items) + " items: " + error });
        }
        else if (items > 3)
        {
            problems.push_back ({ path, line, "command " + name + ": the steps leave " + std::to_string (items) + " items, so the inner request is always empty" });
        }
    }

    return names;
}

// The MIDI map: columns, Actions (when the command names are known), and rows an
// earlier row shadows.
void CheckMidiMap (Problems& problems, const std::string& path, const std::optional<std::set<std::string>>& commandNames)
{
    const auto map = CheckTable (problems, path);
    RequireColumns (problems, path, map, { "Channel", "Type", "Controller #", "Value", "Action", "Param1", "Param2" });

    if (! map.usable || ! map.Has ("Channel") || ! map.Has ("Type") || ! map.Has ("Controller #") || ! map.Has ("Value")
        || ! map.Has ("Action"))
        return;

    for (std::size_t j = 1; j < map.numbered.rows.size(); ++j)
    {
        const auto& action = map.Cell (j, "Action");
        const auto line = map.numbered.lines[j];

        if (commandNames.has_value() && (action.empty() || action[0] != '_') && commandNames->count (action) == 0)
            problems.push_back ({ path, line, "the Action \"" + action + "\" names no command" });

        for (std::size_t i = 1; i < j; ++i)
        {
            const auto& earlierValue = map.Cell (i, "Value");

            if (map.Cell (i, "Channel") == map.Cell (j, "Channel") && map.Cell (i, "Type") == map.Cell (j, "Type")
                && map.Cell (i, "Controller #") == map.Cell (j, "Controller #")
                && (earlierValue == "-" || earlierValue == map.Cell (j, "Value")))
            {
                problems.push_back ({ path, line, "this row never acts: the row at line " + std::to_string (map.numbered.lines[i]) + " matches every message it matches" });
                break;
            }
        }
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
    std::optional<std::set<std::string>> commandNames;

    if (! dc.commandPath.empty())
        commandNames = CheckCommandFile (problems, dc.commandPath);

    if (! dc.mapPath.empty())
        CheckMidiMap (problems, dc.mapPath, dc.commandPath.empty() ? std::nullopt : commandNames);

    return problems;
}
} // namespace quillet
