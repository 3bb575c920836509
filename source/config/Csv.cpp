#include "config/Csv.h"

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

// Cells are the texts between commas; one comma at the very end adds no cell, and
// the empty line has no cell at all.
CsvRow SplitLine (std::string_view line)
{
    CsvRow cells;
    std::size_t start = 0;

    while (start < line.size())
    {
        const auto comma = line.find (',', start);

        if (comma == std::string_view::npos)
        {
            cells.emplace_back (line.substr (start));
            break;
        }

        cells.emplace_back (line.substr (start, comma - start));
        start = comma + 1;
    }

    return cells;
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
            numbered.rows.push_back (SplitLine (line));
            numbered.lines.push_back (lineNumber);
        }

        start = end + 1;
    }

    return numbered;
}

std::string CsvReadFileText (const std::string& path)
{
    std::ifstream file (path, std::ios::in | std::ios::binary);

    if (! file.is_open())
        return {};

    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

CsvRows CsvReadRows (const std::string& path)
{
    return CsvReadRowsFromText (CsvReadFileText (path));
}

CsvRows CsvCheckKeyValue (CsvRows rows)
{
    std::unordered_map<std::string_view, std::size_t> keyCounts;

    for (const auto& row : rows)
        if (! row.empty())
            ++keyCounts[row[0]];

    for (const auto& row : rows)
    {
        if (row.size() != 2)
            throw std::invalid_argument ("File does not contain 2 values on each row");

        if (keyCounts[row[0]] != 1)
            throw std::invalid_argument ("Keys are not unique. " + row[0] + " occurs more than once");
    }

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

CsvTable::CsvTable (const std::string& path)
    : CsvTable (FromRows (CsvReadRows (path)))
{
}

CsvTable CsvTable::FromRows (CsvRows rows)
{
    CsvTable table;
    table.rows = std::move (rows);

    if (! table.rows.empty())
        table.header = table.rows[0];

    table.columnCount = table.header.size();

    std::unordered_set<std::string_view> seen;

    for (const auto& cell : table.header)
        if (! seen.insert (cell).second)
            throw std::invalid_argument ("All header columns must be unique");

    for (std::size_t i = 1; i < table.rows.size(); ++i)
    {
        if (table.rows[i].size() != table.columnCount)
            throw std::invalid_argument ("All rows must contain the same number of columns "
                                         + std::to_string (table.columnCount) + ". Row "
                                         + std::to_string (i)
                                         + " does not.  (Note row number excludes commented rows).");
    }

    return table;
}

std::int32_t CsvTable::GetColumnIndex (const std::string& name) const
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return static_cast<std::int32_t> (i);

    throw std::invalid_argument ("Header not found: " + name);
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
