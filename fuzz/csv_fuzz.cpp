// The CSV reader on arbitrary bytes: rows, the key/value checks and the table
// checks with its lookups. The reader's own errors (std::invalid_argument) are
// expected; anything else is a fault.

#include "config/Csv.h"

#include <cstdint>
#include <stdexcept>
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

    try
    {
        const auto table = quillet::CsvTable::FromRows (rows);

        for (const auto& name : table.header)
        {
            const auto column = table.GetColumnIndex (name);

            if (table.DataRowCount() > 0)
                table.FindRow (name, table.rows.back()[(std::size_t) column]);
        }

        table.FindRow ("Command", "Boundary");
    }
    catch (const std::invalid_argument&)
    {
    }

    return 0;
}
