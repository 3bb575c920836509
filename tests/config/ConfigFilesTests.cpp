#include "config/ConfigFiles.h"
#include "config/Csv.h"
#include "config/ServiceUrl.h"
#include "config/StringUtil.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

TEST (ConfigPaths, BareNamesAndNamesWhoseOnlySeparatorIsFirstAreResolvedAgainstTheFolder)
{
    struct Case
    {
        const char* path;
        const char* resolved;
    };

    const Case cases[] = {
        { "map.csv", "/home/u/Documents/Marrowick/Quillet/map.csv" },
        { "/map.csv", "/home/u/Documents/Marrowick/Quillet//map.csv" },
        { "sub/map.csv", "sub/map.csv" },
        { "/etc/quillet/map.csv", "/etc/quillet/map.csv" },
        { "sub\\map.csv", "/home/u/Documents/Marrowick/Quillet/sub\\map.csv" },
        { " map.csv", "/home/u/Documents/Marrowick/Quillet/ map.csv" },
        { "", "/home/u/Documents/Marrowick/Quillet/" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quillet::ResolveConfigPath ("/home/u/Documents/Marrowick/Quillet", c.path), c.resolved) << "path: " << c.path;

    EXPECT_EQ (quillet::FolderPart ("/a/b/DC.csv"), "/a/b");
    EXPECT_EQ (quillet::FolderPart ("/Marrowick/Quillet/DC.csv"), "/Marrowick/Quillet");
    EXPECT_EQ (quillet::FolderPart ("DC.csv"), "");
}

TEST (ConfigBoundary, OnlyBackslashRAndBackslashNBecomeLineEnds)
{
    EXPECT_EQ (quillet::DecodeBoundaryEscapes ("a\\r\\nb\\r\\n"), "a\r\nb\r\n");
    EXPECT_EQ (quillet::DecodeBoundaryEscapes ("\\\\r"), "\\\r");
    EXPECT_EQ (quillet::DecodeBoundaryEscapes ("\\t\\x\\"), "\\t\\x\\");
    EXPECT_EQ (quillet::DecodeBoundaryEscapes (""), "");
}

TEST (ReplaceAll, ContinuesAfterTheInsertedTextAndIgnoresAnEmptyFind)
{
    std::string text = "aaa";
    quillet::ReplaceAll (text, "a", "aa");
    EXPECT_EQ (text, "aaaaaa") << "inserted text must not be searched again";

    text = "abc";
    quillet::ReplaceAll (text, "", "x");
    EXPECT_EQ (text, "abc");
}

TEST (ServiceUrl, PasswordsAreMaskedAndEverythingElseIsLeftAlone)
{
    struct Case
    {
        const char* url;
        const char* shown;
    };

    const Case cases[] = {
        { "http://user:secret@host/api", "http://user:***@host/api" },
        { "https://user:p@ss@host:8080/a?b=c", "https://user:***@host:8080/a?b=c" },
        { "user:secret@host", "user:***@host" },
        { "http://user@host/api", "http://user@host/api" },
        { "http://host:8080/api", "http://host:8080/api" },
        { "http://host/a@b:c", "http://host/a@b:c" },
        { "", "" },
        // Regression: without a scheme the password was shown.
        { "//user:s3cret@host/api", "//user:***@host/api" },
        { "HTTPS://user:s3cret@host/api", "HTTPS://user:***@host/api" },
        { "hTtP://user:s3:cr:et@host", "hTtP://user:***@host" },
        { "//user:s3@cr@et@host:81/x@y", "//user:***@host:81/x@y" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quillet::MaskUrlPassword (c.url), c.shown) << "url: " << c.url;
}

// Regression: a folder, a named pipe or /dev/zero where a configuration file should
// be made the reader abort, hang or read until memory ran out.
TEST (ConfigFiles, OnlyRegularFilesOfASaneSizeAreRead)
{
    quillet::test::TempFolder folder;
    const auto base = folder.Path();
    quillet::test::WriteFile (base + "/good.csv", "a,b\n");
    ASSERT_EQ (::mkfifo ((base + "/pipe.csv").c_str(), 0600), 0);
    {
        std::ofstream huge (base + "/huge.csv");
    }
    std::filesystem::resize_file (base + "/huge.csv", quillet::kMaxConfigFileBytes + 1); // sparse: takes no space

    struct Case
    {
        std::string path;
        std::string problem;
    };

    const Case cases[] = {
        { base + "/good.csv", "" },
        { base + "/missing.csv", "Map file does not exist at: " + base + "/missing.csv" },
        { base, "Map file is a folder, not a file: " + base },
        { base + "/", "Map file is a folder, not a file: " + base + "/" },
        { base + "/pipe.csv", "Map file is not a regular file (a pipe or a device): " + base + "/pipe.csv" },
        { "/dev/zero", "Map file is not a regular file (a pipe or a device): /dev/zero" },
        { base + "/huge.csv", "Map file is larger than 64 MB: " + base + "/huge.csv" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (quillet::ConfigFileProblem ("Map", c.path), c.problem);

        if (! c.problem.empty())
        {
            EXPECT_EQ (quillet::CsvReadFileText (c.path), "") << "read nothing of " << c.path;
        }
    }

    EXPECT_EQ (quillet::CsvReadFileText (base + "/good.csv"), "a,b\n");
}
