// The CSV reader on arbitrary bytes: rows, the key/value checks and the table
// checks with its lookups, and the compact table, which must hold and refuse
// exactly what the table does. The reader's own errors (std::invalid_argument)
// are expected; anything else is a fault.

#include "config/Csv.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto rows = quillet::CsvReadRowsFromText (text);

    try
    {
        const auto keyValue = quillet::CsvCheckKeyValue (rows);

        for (const auto& row : keyValue)
            if (quillet::CsvGetValue (keyValue, row[0]) != row[1])
                __builtin_trap();
    }
    catch (const std::invalid_argument&)
    {
    }

    std::string tableError, compactError;

    try
    {
        const auto table = quillet::CsvTable::FromRows (rows);
        const auto compact = quillet::CsvCompactTable::FromText (text);

        if (compact.RowCount() != table.rows.size() || compact.Header() != table.header)
            __builtin_trap();

        for (std::size_t row = 0; row < table.rows.size(); ++row)
            if (compact.Row (row) != table.rows[row])
                __builtin_trap();

        for (const auto& name : table.header)
        {
            const auto column = table.GetColumnIndex (name);

            if (table.DataRowCount() > 0)
                table.FindRow (name, table.rows.back()[(std::size_t) column]);
        }

        table.FindRow ("Command", "Boundary");
    }
    catch (const std::invalid_argument& e)
    {
        tableError = e.what();
    }

    // A table the reader refuses is refused with the same text.
    if (tableError.rfind ("All ", 0) == 0)
    {
        try
        {
            quillet::CsvCompactTable::FromText (text);
        }
        catch (const std::invalid_argument& e)
        {
            compactError = e.what();
        }

        if (compactError != tableError)
            __builtin_trap();
    }

    return 0;
}
