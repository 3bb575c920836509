#include "engine/ConfigurationCheck.h"

#include "config/ConfigFiles.h"
#include "config/Csv.h"
#include "engine/RequestEngine.h"
#include "platform/Platform.h"

#include <fmt/format.h>

#include <map>
#include <set>

namespace quillet
{
std::string ConfigurationProblem::ToString() const
{
    return line > 0 ? file + ":" + std::to_string (line) + ": " + text : file + ": " + text;
}

namespace
{
struct Checker
{
    std::vector<ConfigurationProblem> problems;

    void Add (const std::string& file, int line, std::string text) { problems.push_back ({ file, line, std::move (text) }); }
};

// A table file checked as the loaders check it, every faulty row reported.
struct CheckedTable
{
    CsvNumberedRows numbered;
    std::map<std::string, std::size_t> columns; // first header cell of each name
    bool usable = false;                        // header unique and every row as wide

    int HeaderLine() const { return numbered.lines.empty() ? 0 : numbered.lines.front(); }

    bool Has (const std::string& name) const { return columns.count (name) != 0; }
    const std::string& Cell (std::size_t row, const std::string& name) const { return numbered.rows[row][columns.at (name)]; }
};

CheckedTable CheckTable (Checker& checker, const std::string& path)
{
    CheckedTable table;
    table.numbered = CsvReadNumberedRowsFromText (CsvReadFileText (path));
    table.usable = true;

    if (table.numbered.rows.empty())
        return table;

    const auto& header = table.numbered.rows.front();
    std::set<std::string> seen;

    for (std::size_t i = 0; i < header.size(); ++i)
    {
        if (! seen.insert (header[i]).second)
        {
            checker.Add (path, table.HeaderLine(), "All header columns must be unique (\"" + header[i] + "\" repeats)");
            table.usable = false;
        }

        table.columns.emplace (header[i], i);
    }

    for (std::size_t i = 1; i < table.numbered.rows.size(); ++i)
    {
        if (table.numbered.rows[i].size() != header.size())
        {
            checker.Add (path, table.numbered.lines[i],
                         "All rows must contain the same number of columns " + std::to_string (header.size()) + ". Row "
                             + std::to_string (i) + " does not.  (Note row number excludes commented rows).");
            table.usable = false;
        }
    }

    return table;
}

void RequireColumns (Checker& checker, const std::string& path, const CheckedTable& table,
                     std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        if (! table.Has (name))
            checker.Add (path, table.HeaderLine(), std::string ("Header not found: ") + name);
}

bool StartsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }

// Checks the steps without running them; returns the number of items they leave
// (starting from the two an expansion makes), or -1 when a step cannot run.
int CheckSteps (Checker& checker, const std::string& path, int line, const std::string& command, const std::string& transform)
{
    static const char* const exactNames[] = { "MidiControllerValueToFader", "MidiControllerValueToFreq", "Decrement",
                                              "Increment", "Negate", "AddVarA" };
    int items = 2;

    for (const auto& step : RequestEngine::SplitSteps (transform))
    {
        const auto where = "command " + command + ", step \"" + step + "\": ";

        if (step.size() < 2 || step[1] != '=')
        {
            checker.Add (path, line, where + "Command transform data is invalid");
            return -1;
        }

        if (step[0] < '0' || step[0] > '9')
        {
            checker.Add (path, line, where + "Command transform data index is invalid (range 0-9)");
            return -1;
        }

        const auto name = step.substr (2);
        bool known = false;

        for (const auto* exact : exactNames)
            known = known || name == exact;

        if (StartsWith (name, "GetState(") || StartsWith (name, "SetState("))
        {
            known = true;
            const auto k = RequestEngine::SafeToInt (name.substr (9, 2));

            if (k < 0 || k > 98)
                checker.Add (path, line, where + "the state index is not a number from 0 to 98");
        }
        else if (StartsWith (name, "MidiControllerValueTransform("))
        {
            known = true;

            try
            {
                const auto count = RequestEngine::ExtractNumbers (name).size();

                if (count != 2 && count != 5)
                    checker.Add (path, line, where + "needs 2 or 5 numbers, found " + std::to_string (count));
            }
            catch (const std::exception& e)
            {
                checker.Add (path, line, where + "a number is out of range (" + e.what() + ")");
            }
        }

        if (! known)
            checker.Add (path, line, where + "unknown step name \"" + name + "\" (it would blank its item)");

        if ((int) (step[0] - '0') >= items)
            ++items;
    }

    return items;
}

std::string FormatError (RequestEngine& engine, const std::string& request, int itemCount)
{
    try
    {
        std::string inner, body;
        engine.FormatRequest (request, std::vector<std::string> ((std::size_t) itemCount, "0"), inner, body);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }

    return {};
}
} // namespace

std::vector<ConfigurationProblem> CheckConfiguration (const std::string& deviceConfigFilePath)
{
    Checker checker;
    const auto& dc = deviceConfigFilePath;

    if (! platform::FileExists (dc))
    {
        checker.Add (dc, 0, "Device config file does not exist at: " + dc);
        return checker.problems;
    }

    // DC.csv: every row two cells, every key once, the three keys there.
    const auto dcRows = CsvReadNumberedRowsFromText (CsvReadFileText (dc));
    std::map<std::string, int> keyCounts;
    std::map<std::string, std::pair<std::string, int>> values; // key -> value, line

    for (std::size_t i = 0; i < dcRows.rows.size(); ++i)
        if (! dcRows.rows[i].empty())
            ++keyCounts[dcRows.rows[i][0]];

    for (std::size_t i = 0; i < dcRows.rows.size(); ++i)
    {
        const auto& row = dcRows.rows[i];

        if (row.size() != 2)
            checker.Add (dc, dcRows.lines[i], "File does not contain 2 values on each row");
        else if (keyCounts[row[0]] != 1)
            checker.Add (dc, dcRows.lines[i], "Keys are not unique. " + row[0] + " occurs more than once");
        else
            values.emplace (row[0], std::make_pair (row[1], dcRows.lines[i]));
    }

    for (const auto* key : { "Service", "MapFile", "CommandFile" })
        if (values.count (key) == 0 && keyCounts[key] == 0)
            checker.Add (dc, 0, std::string ("Key not found: ") + key);

    if (values.count ("MapFile") == 0 || values.count ("CommandFile") == 0)
        return checker.problems;

    const auto folder = FolderPart (dc);
    const auto mapPath = ResolveConfigPath (folder, values["MapFile"].first);
    const auto commandPath = ResolveConfigPath (folder, values["CommandFile"].first);
    const bool haveMap = platform::FileExists (mapPath);
    const bool haveCommands = platform::FileExists (commandPath);

    if (! haveMap)
        checker.Add (dc, values["MapFile"].second, "Map file does not exist at: " + mapPath);

    if (! haveCommands)
        checker.Add (dc, values["CommandFile"].second, "Command file does not exist at: " + commandPath);

    // The command file, its Boundary text and every command.
    std::set<std::string> commandNames;
    CheckedTable commands;
    // Request texts are tried without a Boundary, the Boundary on its own.
    StateFlags flags {};
    std::int32_t varA = 0;
    RequestEngine requestEngine, boundaryEngine;
    requestEngine.Install ({}, {}, {}, flags, varA);

    if (haveCommands)
    {
        commands = CheckTable (checker, commandPath);
        RequireColumns (checker, commandPath, commands, { "Command", "Request", "Transform" });

        if (commands.usable && commands.Has ("Command") && commands.Has ("Request"))
        {
            std::size_t boundaryRow = 0;

            for (std::size_t i = 1; i < commands.numbered.rows.size(); ++i)
            {
                commandNames.insert (commands.Cell (i, "Command"));

                if (boundaryRow == 0 && commands.Cell (i, "Command") == "Boundary")
                    boundaryRow = i;
            }

            if (boundaryRow == 0)
            {
                checker.Add (commandPath, 0, "Now row found with a value of Boundary in column named: Command");
            }
            else
            {
                boundaryEngine.Install ({}, {}, DecodeBoundaryEscapes (commands.Cell (boundaryRow, "Request")), flags, varA);
                const auto error = FormatError (boundaryEngine, "{}", 2);

                if (! error.empty())
                    checker.Add (commandPath, commands.numbered.lines[boundaryRow], "the Boundary text is refused by {fmt}: " + error);
            }

            if (commands.Has ("Transform"))
            {
                std::set<std::string> seenNames;

                for (std::size_t i = 1; i < commands.numbered.rows.size(); ++i)
                {
                    const auto& name = commands.Cell (i, "Command");
                    const auto line = commands.numbered.lines[i];

                    if (name == "Boundary" || ! seenNames.insert (name).second)
                        continue; // the Boundary row's other cells are not used; a repeated name never runs

                    const auto items = CheckSteps (checker, commandPath, line, name, commands.Cell (i, "Transform"));

                    if (items == 2 || items == 3)
                    {
                        const auto error = FormatError (requestEngine, commands.Cell (i, "Request"), items);

                        if (! error.empty())
                            checker.Add (commandPath, line, "command " + name + ": the Request text is refused by {fmt} with "
                                                                 + std::to_string (items) + " items: " + error);
                    }
                    else if (items > 3)
                    {
                        checker.Add (commandPath, line, "command " + name + ": the steps leave " + std::to_string (items)
                                                            + " items, so the inner request is always empty");
                    }
                }
            }
        }
    }

    // The MIDI map: columns, Actions, and rows an earlier row shadows.
    if (haveMap)
    {
        auto map = CheckTable (checker, mapPath);
        RequireColumns (checker, mapPath, map, { "Channel", "Type", "Controller #", "Value", "Action", "Param1", "Param2" });

        if (map.usable && map.Has ("Channel") && map.Has ("Type") && map.Has ("Controller #") && map.Has ("Value") && map.Has ("Action"))
        {
            for (std::size_t j = 1; j < map.numbered.rows.size(); ++j)
            {
                const auto& action = map.Cell (j, "Action");
                const auto line = map.numbered.lines[j];

                if (haveCommands && commands.usable && (action.empty() || action[0] != '_') && commandNames.count (action) == 0)
                    checker.Add (mapPath, line, "the Action \"" + action + "\" names no command");

                for (std::size_t i = 1; i < j; ++i)
                {
                    const auto& earlierValue = map.Cell (i, "Value");

                    if (map.Cell (i, "Channel") == map.Cell (j, "Channel") && map.Cell (i, "Type") == map.Cell (j, "Type")
                        && map.Cell (i, "Controller #") == map.Cell (j, "Controller #")
                        && (earlierValue == "-" || earlierValue == map.Cell (j, "Value")))
                    {
                        checker.Add (mapPath, line, "this row never acts: the row at line " + std::to_string (map.numbered.lines[i])
                                                        + " matches every message it matches");
                        break;
                    }
                }
            }
        }
    }

    return checker.problems;
}
} // namespace quillet
