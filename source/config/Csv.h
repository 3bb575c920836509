#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/** The reader shared by the three configuration files: comma-separated cells, no
    quoting, comment lines starting with ';' or with '/' and one more character,
    LF or CR LF line ends.

    Every failed check or lookup raises std::invalid_argument whose what() is the
    fixed user-facing text; nothing here catches, logs or shows anything. The
    functions keep no state and may run on any thread. All of them allocate. */
namespace quillet
{
using CsvRow = std::vector<std::string>;

/** The non-comment lines of a file in file order, each split into its cells. */
using CsvRows = std::vector<CsvRow>;

/** Splits text as the file reader does. A file's bytes give the same rows. */
CsvRows CsvReadRowsFromText (std::string_view text);

/** The rows with the file's line number (from 1) of each, for messages that point
    into the file. */
struct CsvNumberedRows
{
    CsvRows rows;
    std::vector<int> lines;
};

CsvNumberedRows CsvReadNumberedRowsFromText (std::string_view text);

/** A file's bytes, or empty text when it cannot be opened or is no regular file
    within the configuration files' size bound (see ConfigFileProblem). Never
    raises and never blocks on a pipe or device. */
std::string CsvReadFileText (const std::string& path);

/** Reads the file at the narrow path. A file that cannot be opened gives no rows;
    nothing is raised. */
CsvRows CsvReadRows (const std::string& path);

/** One row that breaks a rule of the key/value or the table form: the row's index
    in the rows, the reader's own text for it (the text the checks raise), and for
    the configuration checker what exactly is wrong, if the text does not say. */
struct CsvFault
{
    std::size_t row = 0;
    std::string text;
    std::string detail;
};

/** A fault as the user is told it: its text, and what exactly is wrong in
    brackets when the text does not say. */
std::string CsvFaultText (const CsvFault& fault);

/** The first fault of a file's text read in table form, as the user is told it
    where it is: "<path>:<line>: <text>"; empty when the table form holds. */
std::string CsvFirstTableFault (std::string_view text, const std::string& path);

/** Every row that breaks the key/value form, in row order: a row without exactly
    two cells, a row whose key occurs more than once. */
std::vector<CsvFault> CsvKeyValueFaults (const CsvRows& rows);

/** Every fault of the table form: each repeated header cell (row 0), then each
    data row with another number of cells than the header. */
std::vector<CsvFault> CsvTableFaults (const CsvRows& rows);

/** The index of the first header cell equal to name, or -1. Does not allocate. */
int CsvFindColumn (const std::vector<std::string>& header, std::string_view name) noexcept;

/** Checks rows in key/value form: two cells on every row, every key once.
    Raises "File does not contain 2 values on each row" or
    "Keys are not unique. <key> occurs more than once" for the first row that fails. */
CsvRows CsvCheckKeyValue (CsvRows rows);

/** Reads the file at the path and checks it in key/value form. */
CsvRows CsvParseAsKeyValue (const std::string& path);

/** The value of the first row whose key equals the key; raises "Key not found: <key>". */
std::string CsvGetValue (const CsvRows& keyValueRows, const std::string& key);

/** The same for an optional key: empty when no row has it. */
std::string CsvGetOptionalValue (const CsvRows& keyValueRows, const std::string& key);

/** A file in table form: row 0 names the columns, every further row has one cell
    per column. A value type; a default table has no rows and no columns. */
struct CsvTable
{
    CsvRows rows;                    ///< all rows, the header at index 0
    std::vector<std::string> header; ///< a copy of row 0, empty without rows
    std::size_t columnCount = 0;     ///< the number of header cells

    CsvTable() = default;

    /** Reads and checks the file at the path; raises the table messages. */
    explicit CsvTable (const std::string& path);

    /** Checks rows read elsewhere; raises "All header columns must be unique" or the
        width message naming the first row that has another number of cells. */
    static CsvTable FromRows (CsvRows rows);

    /** Index of the first header cell equal to the name, or -1. */
    int FindColumn (std::string_view name) const noexcept { return CsvFindColumn (header, name); }

    /** Index of the first header cell equal to the name; raises "Header not found: <name>". */
    std::int32_t GetColumnIndex (const std::string& name) const;

    /** A copy of the first data row whose cell in the named column equals the value.
        Raises "Header not found: <name>" or
        "Now row found with a value of <value> in column named: <name>". */
    CsvRow FindRow (const std::string& name, const std::string& value) const;

    /** The number of data rows: the rows less the header, 0 without rows. */
    std::int32_t DataRowCount() const noexcept;
};

/** A file in table form kept compactly, for a large file such as the MIDI map:
    every distinct cell text is held once and each cell is a 4-byte index into
    them, where a CsvTable holds a string of 32 bytes or more for each cell. Read
    with the reader's rules and checked as CsvTable is; row 0 is the header.
    A value type; read-only once made, so any thread may read it. */
class CsvCompactTable
{
public:
    CsvCompactTable() = default;

    /** The same table as the CsvTable's, compact. */
    CsvCompactTable (const CsvTable& table); // NOLINT: converts wherever a table is given

    /** Reads a file's text and checks it in table form without ever holding it as
        rows of strings: raises "All header columns must be unique" or the width
        message for the first row with another number of cells, as
        CsvTable::FromRows does. Allocates the table, a map of the distinct texts
        while reading, and nothing per cell. */
    static CsvCompactTable FromText (std::string_view text);

    const std::vector<std::string>& Header() const noexcept { return m_header; }
    std::size_t ColumnCount() const noexcept { return m_header.size(); }

    /** Index of the first header cell equal to the name, or -1. */
    int FindColumn (std::string_view name) const noexcept { return CsvFindColumn (m_header, name); }

    /** The rows, the header included; 0 without rows. */
    std::size_t RowCount() const noexcept { return m_rowCount; }

    /** The number of data rows: the rows less the header, 0 without rows. */
    std::int32_t DataRowCount() const noexcept { return m_rowCount == 0 ? 0 : (std::int32_t) (m_rowCount - 1); }

    /** The cell of a row (0: the header) and column, both in range. */
    const std::string& Cell (std::size_t row, std::size_t column) const;

    /** A copy of a row's cells. Allocates. */
    CsvRow Row (std::size_t row) const;

private:
    std::uint32_t Intern (std::unordered_map<std::string_view, std::uint32_t>& ids, std::string_view text);

    std::vector<std::string> m_header;
    std::size_t m_rowCount = 0;
    std::vector<std::string> m_texts;   // every distinct cell text of the data rows, once
    std::vector<std::uint32_t> m_cells; // the data rows' cells, row after row, as indices into m_texts
};
} // namespace quillet
