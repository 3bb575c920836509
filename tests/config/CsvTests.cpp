#include "config/Csv.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using quillet::CsvCheckKeyValue;
using quillet::CsvGetValue;
using quillet::CsvReadRowsFromText;
using quillet::CsvRows;
using quillet::CsvTable;

namespace
{
struct SplitCase
{
    const char* line;
    CsvRows rows;
};

// How one line of a file becomes cells; the texts are the file's bytes.
const SplitCase kSplitCases[] = {
    { "a,b", { { "a", "b" } } },
    { "a,,b", { { "a", "", "b" } } },
    { ",b", { { "", "b" } } },
    { "a,b,", { { "a", "b" } } },
    { "a,b,,", { { "a", "b", "" } } },
    { ",", { { "" } } },
    { "", {} },
    { "\n", { {} } },
    { "a, b", { { "a", " b" } } },
    { ";a,b", {} },
    { "//a,b", {} },
    { "/a,b", {} },
    { "/", { { "/" } } },
    { " ;a,b", { { " ;a", "b" } } },
    { "\"a,b\"", { { "\"a", "b\"" } } },
    { "a\tb,c", { { "a\tb", "c" } } },
    { "a\rb,c", { { "a\rb", "c" } } },
    { "\xEF\xBB\xBFService,x", { { "\xEF\xBB\xBFService", "x" } } },
};
} // namespace

TEST (CsvReader, SplitsEachLineIntoCellsExactlyAsTheTableSays)
{
    for (const auto& c : kSplitCases)
        EXPECT_EQ (CsvReadRowsFromText (c.line), c.rows) << "line: [" << c.line << "]";
}

TEST (CsvReader, CrLfAndLfLineEndsGiveTheSameRowsAndAFinalLineEndAddsNoRow)
{
    const CsvRows expected { { "a", "b" }, {}, { "c" } };
    EXPECT_EQ (CsvReadRowsFromText ("a,b\n\nc\n"), expected);
    EXPECT_EQ (CsvReadRowsFromText ("a,b\r\n\r\nc\r\n"), expected);
    EXPECT_EQ (CsvReadRowsFromText ("a,b\r\n\r\nc"), expected) << "a last line without line end is still a line";
}

TEST (CsvReader, MissingFileReadsAsNoRowsAndRealFilesReadLikeText)
{
    EXPECT_TRUE (quillet::CsvReadRows ("/nonexistent/folder/file.csv").empty());

    EXPECT_EQ (quillet::CsvReadRows (QUILLET_TEST_DATA_DIR "/comment-and-crlf.csv"), (CsvRows { { "x", "y" } }));
}

TEST (CsvKeyValue, ChecksEveryRowInOrderAndNamesTheDuplicateKey)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    const Case cases[] = {
        { "", "(no error)" },
        { "a,1\nb,2\n", "(no error)" },
        { "a,1,\n", "(no error)" },
        { "a,1,2\n", "File does not contain 2 values on each row" },
        { "a,1\n\nb,2\n", "File does not contain 2 values on each row" },
        { "a,1\nb\n", "File does not contain 2 values on each row" },
        { "a,1\nb,2\na,3\n", "Keys are not unique. a occurs more than once" },
        // The duplicate check counts rows of any width, so the first row fails
        // although the faulty row comes later.
        { "a,1\na\n", "Keys are not unique. a occurs more than once" },
        { "x\na,1\na,2\n", "File does not contain 2 values on each row" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quillet::test::ErrorOf ([&] { CsvCheckKeyValue (CsvReadRowsFromText (c.text)); }), c.error) << "file: " << c.text;
}

TEST (CsvKeyValue, GetValueFindsCaseSensitiveKeysAndNamesAMissingOne)
{
    const auto rows = CsvCheckKeyValue (CsvReadRowsFromText ("Service,http://x\nMapFile, map.csv\n;CommandFile,c.csv\n"));
    EXPECT_EQ (CsvGetValue (rows, "Service"), "http://x");
    EXPECT_EQ (CsvGetValue (rows, "MapFile"), " map.csv") << "the value keeps its leading space";
    EXPECT_EQ (quillet::test::ErrorOf ([&] { CsvGetValue (rows, "service"); }), "Key not found: service");
    EXPECT_EQ (quillet::test::ErrorOf ([&] { CsvGetValue (rows, "CommandFile"); }), "Key not found: CommandFile")
        << "a key that stands only on a comment line is not found";
    EXPECT_EQ (quillet::test::ErrorOf ([&] { CsvGetValue ({}, "Service"); }), "Key not found: Service");
}

TEST (CsvTable, HeaderAndWidthChecksNameTheFirstFaultyRow)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    const Case cases[] = {
        { "", "(no error)" },
        { "A,B\n", "(no error)" },
        { "A,B\n1,2\n3,4\n", "(no error)" },
        { "A,A\n", "All header columns must be unique" },
        { ",,A\n", "All header columns must be unique" },
        { "A,B\n1,2\n3\n", "All rows must contain the same number of columns 2. Row 2 does not.  (Note row number excludes commented rows)." },
        // A comment line does not count; a blank line does, and fails itself.
        { "A,B\n1,2\n;x\n3\n", "All rows must contain the same number of columns 2. Row 2 does not.  (Note row number excludes commented rows)." },
        { "A,B\n1,2\n\n3,4\n", "All rows must contain the same number of columns 2. Row 2 does not.  (Note row number excludes commented rows)." },
        { "A,B\n1,2\n3,4\n\n", "All rows must contain the same number of columns 2. Row 3 does not.  (Note row number excludes commented rows)." },
        { "A,B,C\n1,2,3,4\n", "All rows must contain the same number of columns 3. Row 1 does not.  (Note row number excludes commented rows)." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quillet::test::ErrorOf ([&] { CsvTable::FromRows (CsvReadRowsFromText (c.text)); }), c.error) << "file: " << c.text;
}

TEST (CsvTable, LookupsFindTheFirstMatchAndNameWhatIsMissing)
{
    const auto table = CsvTable::FromRows (CsvReadRowsFromText ("Command,Request\nMute,a\nMute,b\nboundary,c\n"));
    EXPECT_EQ (table.columnCount, 2u);
    EXPECT_EQ (table.header, (quillet::CsvRow { "Command", "Request" }));
    EXPECT_EQ (table.DataRowCount(), 3);
    EXPECT_EQ (table.GetColumnIndex ("Request"), 1);
    EXPECT_EQ (table.FindRow ("Command", "Mute"), (quillet::CsvRow { "Mute", "a" })) << "first match in file order";
    EXPECT_EQ (quillet::test::ErrorOf ([&] { table.GetColumnIndex ("request"); }), "Header not found: request");
    EXPECT_EQ (quillet::test::ErrorOf ([&] { table.FindRow ("Command", "Boundary"); }),
               "Now row found with a value of Boundary in column named: Command")
        << "case-sensitive";
    EXPECT_EQ (quillet::test::ErrorOf ([&] { table.FindRow ("Transform", "x"); }), "Header not found: Transform");

    const auto headerOnly = CsvTable::FromRows (CsvReadRowsFromText ("Command,Request\n"));
    EXPECT_EQ (headerOnly.DataRowCount(), 0);
    EXPECT_EQ (quillet::test::ErrorOf ([&] { headerOnly.FindRow ("Command", "Boundary"); }),
               "Now row found with a value of Boundary in column named: Command");

    const CsvTable empty;
    EXPECT_EQ (empty.columnCount, 0u);
    EXPECT_EQ (empty.DataRowCount(), 0);
    EXPECT_EQ (quillet::test::ErrorOf ([&] { empty.FindRow ("Command", "Boundary"); }), "Header not found: Command");
}

// The compact table the MIDI map is read into holds what CsvTable holds and
// refuses what it refuses, with the same texts.
TEST (CsvCompactTable, ReadsAndChecksATextExactlyAsCsvTableDoes)
{
    const char* const texts[] = {
        "",
        "a,b\n",
        "a,b\r\n1,2\r\n;comment,x,y\r\n/x\r\n3,4",
        "a,b,\n1,2,\n,,\n",
        "a,,b\n1,,2\nx,y,z\n",
        "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,127,Mute,0,-\n1,Controller,7,-,Fader,0,-\n1,Controller,20,127,Mute,0,-\n",
        "a,a\n1,2\n",
        "a,b\n1,2\n\n3,4\n",
        "a,b\n1,2\n;c\n1,2,3\n",
        "\xEF\xBB\xBF"
        "a,b\n \"1\",2 \n",
        "a\n/\n;\n",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (::testing::PrintToString (std::string (text)));
        const auto tableError = quillet::test::ErrorOf ([&] { quillet::CsvTable::FromRows (quillet::CsvReadRowsFromText (text)); });
        const auto compactError = quillet::test::ErrorOf ([&] { quillet::CsvCompactTable::FromText (text); });
        EXPECT_EQ (compactError, tableError);

        if (tableError != "(no error)")
            continue;

        const auto table = quillet::CsvTable::FromRows (quillet::CsvReadRowsFromText (text));
        const auto compact = quillet::CsvCompactTable::FromText (text);
        const quillet::CsvCompactTable converted (table);

        for (const auto* other : { &compact, &converted })
        {
            EXPECT_EQ (other->Header(), table.header);
            EXPECT_EQ (other->ColumnCount(), table.columnCount);
            EXPECT_EQ (other->DataRowCount(), table.DataRowCount());
            ASSERT_EQ (other->RowCount(), table.rows.size());

            for (std::size_t row = 0; row < table.rows.size(); ++row)
                EXPECT_EQ (other->Row (row), table.rows[row]) << "row " << row;
        }
    }
}
