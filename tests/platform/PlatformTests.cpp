/*
 * Checks that under a ScopedHome the platform's documents and application-data folders follow the
 * test's HOME, that the separator is '/', and that FileExists accepts both files and folders but
 * rejects a missing path and an empty one.
 */
#include "helpers/TestHelpers.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

TEST (Platform, FoldersFollowHomeAndFileExistsSeesFilesAndFolders)
{
    quillet::test::ScopedHome home;
    EXPECT_EQ (quillet::platform::GetUserDocumentsFolder(), home.Home() + "/Documents");
    EXPECT_EQ (quillet::platform::GetUserApplicationDataFolder(), home.Home() + "/.config");
    EXPECT_EQ (quillet::platform::kFolderSeparator, '/');

    const auto file = home.WriteConfigFile ("x.csv", "a,b\n");
    EXPECT_TRUE (quillet::platform::FileExists (file));
    EXPECT_TRUE (quillet::platform::FileExists (home.ConfigFolder())) << "a folder passes as well as a file";
    EXPECT_FALSE (quillet::platform::FileExists (home.ConfigFolder() + "/missing.csv"));
    EXPECT_FALSE (quillet::platform::FileExists (""));
}
