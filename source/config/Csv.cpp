#include "config/Csv.h"

#include "config/ConfigFiles.h"
#include "config/StringUtil.h"
#include "platform/Platform.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace quillet
{
namespace
{
bool IsCommentLine (std::string_view line)
{
    if (line.empty())
        return false;

    return line[0] == ';' || (line[0] == '/' && line.size() >= 2);
}

} // namespace

CsvRows CsvReadRowsFromText (std::string_view text)
{
    return CsvReadNumberedRowsFromText (text).rows;
}

CsvNumberedRows CsvReadNumberedRowsFromText (std::string_view text)
{
    CsvNumberedRows numbered;
    std::size_t start = 0;
    int lineNumber = 0;

    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        const bool hasLineEnd = end != std::string_view::npos;

        if (! hasLineEnd)
            end = text.size();

        auto line = text.substr (start, end - start);

        if (hasLineEnd && ! line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        ++lineNumber;

        if (! IsCommentLine (line))
        {
            // Cells are the texts between commas; one comma at the very end adds no
            // cell, and the empty line has no cell at all.
            numbered.rows.push_back (SplitAt (line, ','));
            numbered.lines.push_back (lineNumber);
        }

        start = end + 1;
    }

    return numbered;
}

std::string CsvReadFileText (const std::string& path)
{
    // Only a regular file of a sane size is opened: a folder fails on reading, a
    // named pipe blocks the open, a device never ends.
    const auto status = platform::GetFileStatus (path);

    if (status.kind != platform::FileStatus::Kind::regularFile || status.size > kMaxConfigFileBytes)
        return {};

    try
    {
        std::ifstream file (path, std::ios::in | std::ios::binary);

        if (! file.is_open())
            return {};

        return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
    }
    catch (const std::ios_base::failure&)
    {
        return {};
    }
}

CsvRows CsvReadRows (const std::string& path)
{
    return CsvReadRowsFromText (CsvReadFileText (path));
}

std::vector<CsvFault> CsvKeyValueFaults (const CsvRows& rows)
{
    std::unordered_map<std::string_view, std::size_t> keyCounts;

    for (const auto& row : rows)
        if (! row.empty())
            ++keyCounts[row[0]];

    std::vector<CsvFault> faults;

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];

        if (row.size() != 2)
            faults.push_back ({ i, "File does not contain 2 values on each row", {} });
        else if (keyCounts[row[0]] != 1)
            faults.push_back ({ i, "Keys are not unique. " + row[0] + " occurs more than once", {} });
    }

    return faults;
}

CsvRows CsvCheckKeyValue (CsvRows rows)
{
    const auto faults = CsvKeyValueFaults (rows);

    if (! faults.empty())
        throw std::invalid_argument (faults.front().text);

    return rows;
}

CsvRows CsvParseAsKeyValue (const std::string& path)
{
    return CsvCheckKeyValue (CsvReadRows (path));
}

std::string CsvGetValue (const CsvRows& keyValueRows, const std::string& key)
{
    for (const auto& row : keyValueRows)
        if (row.size() >= 2 && row[0] == key)
            return row[1];

    throw std::invalid_argument ("Key not found: " + key);
}

std::string CsvGetOptionalValue (const CsvRows& keyValueRows, const std::string& key)
{
    for (const auto& row : keyValueRows)
        if (row.size() >= 2 && row[0] == key)
            return row[1];

    return {};
}

CsvTable::CsvTable (const std::string& path)
    : CsvTable (FromRows (CsvReadRows (path)))
{
}

std::vector<CsvFault> CsvTableFaults (const CsvRows& rows)
{
    std::vector<CsvFault> faults;

    if (rows.empty())
        return faults;

    const auto& header = rows[0];
    std::unordered_set<std::string_view> seen;

    for (const auto& cell : header)
        if (! seen.insert (cell).second)
            faults.push_back ({ 0, "All header columns must be unique", "\"" + cell + "\" repeats" });

    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        if (rows[i].size() == header.size())
            continue;

        auto text = "All rows must contain the same number of columns " + std::to_string (header.size());
        text += ". Row " + std::to_string (i) + " does not.  (Note row number excludes commented rows).";
        faults.push_back ({ i, std::move (text), {} });
    }

    return faults;
}

int CsvFindColumn (const std::vector<std::string>& header, std::string_view name) noexcept
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return static_cast<int> (i);

    return -1;
}

CsvTable CsvTable::FromRows (CsvRows rows)
{
    const auto faults = CsvTableFaults (rows);

    if (! faults.empty())
        throw std::invalid_argument (faults.front().text);

    CsvTable table;
    table.rows = std::move (rows);

    if (! table.rows.empty())
        table.header = table.rows[0];

    table.columnCount = table.header.size();
    return table;
}

std::int32_t CsvTable::GetColumnIndex (const std::string& name) const
{
    const auto column = FindColumn (name);

    if (column < 0)
        throw std::invalid_argument ("Header not found: " + name);

    return column;
}

CsvRow CsvTable::FindRow (const std::string& name, const std::string& value) const
{
    const auto column = static_cast<std::size_t> (GetColumnIndex (name));

    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i][column] == value)
            return rows[i];

    throw std::invalid_argument ("Now row found with a value of " + value + " in column named: " + name);
}

std::int32_t CsvTable::DataRowCount() const noexcept
{
    return rows.empty() ? 0 : static_cast<std::int32_t> (rows.size() - 1);
}
} // namespace quillet
