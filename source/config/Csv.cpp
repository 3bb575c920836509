/*
 * Reads comma-separated configuration files without quoting: ForEachRow splits text into lines,
 * dropping comment lines but keeping their numbering, and ForEachCell splits lines into cells.
 * Rows stay plain vectors, checked by CsvKeyValueFaults for two-column key files or CsvTableFaults
 * for header tables. CsvCompactTable instead stores each distinct cell text once and refers to it
 * by index. Fault row numbers count only the rows read; CsvFirstTableFault maps them back to file
 * lines.
 */
#include "config/Csv.h"

#include "config/ConfigFiles.h"
#include "config/StringUtil.h"
#include "platform/Platform.h"

#include <algorithm>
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

    // A single "/" is not a comment, a line starting with ';' always is, and an empty line is kept
    // as a row without cells.
    return line[0] == ';' || (line[0] == '/' && line.size() >= 2);
}

// Calls row (line number from 1, line) for every line that is not a comment, in
// file order. A line ends at LF; a CR before it goes with it; a last line without
// a line end is still a line.
template <typename RowFunction>
void ForEachRow (std::string_view text, RowFunction&& row)
{
    std::size_t start = 0;
    int lineNumber = 0;

    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        const bool hasLineEnd = end != std::string_view::npos;

        if (! hasLineEnd)
            end = text.size();

        auto line = text.substr (start, end - start);

        // Only a CR before an LF is dropped; a CR ending a last line without LF stays in its cell.
        if (hasLineEnd && ! line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        ++lineNumber;

        if (! IsCommentLine (line))
            row (lineNumber, line);

        start = end + 1;
    }
}

// Calls cell (text) for every cell of a line: the texts between commas; one comma
// at the very end adds no cell, and the empty line has no cell at all (as SplitAt).
template <typename CellFunction>
void ForEachCell (std::string_view line, CellFunction&& cell)
{
    std::size_t start = 0;

    // Example: "a,,b" gives "a", "" and "b"; "a," gives only "a"; ",a" gives "" and "a".
    while (start < line.size())
    {
        const auto end = line.find (',', start);

        if (end == std::string_view::npos)
        {
            cell (line.substr (start));
            return;
        }

        cell (line.substr (start, end - start));
        start = end + 1;
    }
}

std::string WidthFault (std::size_t columnCount, std::size_t row)
{
    auto text = "All rows must contain the same number of columns " + std::to_string (columnCount);
    return text + ". Row " + std::to_string (row) + " does not.  (Note row number excludes commented rows).";
}
} // namespace

CsvRows CsvReadRowsFromText (std::string_view text)
{
    return CsvReadNumberedRowsFromText (text).rows;
}

CsvNumberedRows CsvReadNumberedRowsFromText (std::string_view text)
{
    CsvNumberedRows numbered;

    ForEachRow (text, [&numbered] (int lineNumber, std::string_view line) {
        auto& row = numbered.rows.emplace_back();
        ForEachCell (line, [&row] (std::string_view cell) { row.emplace_back (cell); });
        // lines stays parallel to rows, one file line number per row, which CsvFirstTableFault
        // relies on.
        numbered.lines.push_back (lineNumber);
    });

    return numbered;
}

std::string CsvReadFileText (const std::string& path)
{
    // Only a regular file of a sane size is opened: a folder fails on reading, a
    // named pipe blocks the open, a device never ends.
    const auto status = platform::GetFileStatus (path);

    // Every refusal, read failure or exception gives empty text, from which CsvReadRows makes no
    // rows.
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

std::string CsvFaultText (const CsvFault& fault)
{
    return fault.detail.empty() ? fault.text : fault.text + " (" + fault.detail + ")";
}

std::string CsvFirstTableFault (std::string_view text, const std::string& path)
{
    const auto numbered = CsvReadNumberedRowsFromText (text);
    const auto faults = CsvTableFaults (numbered.rows);

    if (faults.empty())
        return {};

    // Only the first fault is reported, with the file line of its row, so comment lines above it
    // count in the number shown.
    return path + ":" + std::to_string (numbered.lines[faults.front().row]) + ": " + CsvFaultText (faults.front());
}

std::vector<CsvFault> CsvKeyValueFaults (const CsvRows& rows)
{
    // Views into rows, which outlive the map; a repeated key makes every row holding it a fault,
    // not only the later ones.
    std::unordered_map<std::string_view, std::size_t> keyCounts;

    for (const auto& row : rows)
        if (! row.empty())
            ++keyCounts[row[0]];

    std::vector<CsvFault> faults;

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];

        // A row of the wrong width is reported for its width alone, even if its key also repeats.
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

    // Each repeat of a header name is its own fault, all on row 0.
    for (const auto& cell : header)
        if (! seen.insert (cell).second)
            faults.push_back ({ 0, "All header columns must be unique", "\"" + cell + "\" repeats" });

    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        // Every data row must match the header's width; an empty row counts as zero wide.
        if (rows[i].size() == header.size())
            continue;

        faults.push_back ({ i, WidthFault (header.size(), i), {} });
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

    // Row 0, the header, is skipped; the column is in range because FromRows made every row as
    // wide as the header.
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i][column] == value)
            return rows[i];

    throw std::invalid_argument ("Now row found with a value of " + value + " in column named: " + name);
}

std::int32_t CsvTable::DataRowCount() const noexcept
{
    return rows.empty() ? 0 : static_cast<std::int32_t> (rows.size() - 1);
}

//==============================================================================
CsvCompactTable::CsvCompactTable (const CsvTable& table)
{
    // Keys view the source table's strings, which outlive this loop; equal texts share one id and
    // one stored copy.
    std::unordered_map<std::string_view, std::uint32_t> ids;
    m_header = table.header;
    m_rowCount = table.rows.size();
    // One id per data cell, row after row, so cell (r, c) sits at (r - 1) * width + c.
    m_cells.reserve (table.rows.empty() ? 0 : (table.rows.size() - 1) * table.columnCount);

    for (std::size_t i = 1; i < table.rows.size(); ++i)
        for (const auto& cell : table.rows[i])
            m_cells.push_back (Intern (ids, cell));
}

CsvCompactTable CsvCompactTable::FromText (std::string_view text)
{
    CsvCompactTable table;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::size_t rows = 0;

    // The cells of a data row go straight into the table; a row's width is known
    // once it has been read. The texts' keys point into the text, which outlives
    // the reading.
    ForEachRow (text, [&] (int, std::string_view line) {
        // The first line read is the header; it is kept as written and never interned.
        if (rows == 0)
        {
            ForEachCell (line, [&] (std::string_view cell) { table.m_header.emplace_back (cell); });
            std::unordered_set<std::string_view> seen;

            for (const auto& cell : table.m_header)
                if (! seen.insert (cell).second)
                    throw std::invalid_argument ("All header columns must be unique");

            // Room for every line at most (and never more cells than the text can
            // hold): the cells are not moved again.
            const auto lines = (std::size_t) std::count (text.begin(), text.end(), '\n') + 1;
            table.m_cells.reserve (std::min (lines * table.m_header.size(), text.size() + lines));
        }
        else
        {
            const auto before = table.m_cells.size();
            ForEachCell (line, [&] (std::string_view cell) { table.m_cells.push_back (table.Intern (ids, cell)); });

            // rows here is the data row's number from 1, as in CsvTableFaults, not its file line.
            if (table.m_cells.size() - before != table.m_header.size())
                throw std::invalid_argument (WidthFault (table.m_header.size(), rows));
        }

        ++rows;
    });

    // Counts the header, as the rows of a CsvTable do.
    table.m_rowCount = rows;
    table.m_cells.shrink_to_fit();
    table.m_texts.shrink_to_fit();
    return table;
}

std::uint32_t CsvCompactTable::Intern (std::unordered_map<std::string_view, std::uint32_t>& ids, std::string_view text)
{
    const auto found = ids.find (text);

    if (found != ids.end())
        return found->second;

    // Ids are positions in m_texts, given out in order of first appearance.
    const auto id = (std::uint32_t) m_texts.size();
    m_texts.emplace_back (text);
    ids.emplace (text, id);
    return id;
}

const std::string& CsvCompactTable::Cell (std::size_t row, std::size_t column) const
{
    // Row 0 reads the header; row must be below the row count and column below the header's width.
    return row == 0 ? m_header[column] : m_texts[m_cells[(row - 1) * m_header.size() + column]];
}

CsvRow CsvCompactTable::Row (std::size_t row) const
{
    CsvRow cells;

    for (std::size_t column = 0; column < m_header.size(); ++column)
        cells.push_back (Cell (row, column));

    return cells;
}
} // namespace quillet
