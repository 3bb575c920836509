#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
} // namespace quillet
