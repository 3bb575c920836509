// What only Windows can show: the path rules with its separator, the shell's
// folders, the 64-bit stat call, and the processor posting through libcurl built
// with Windows' own TLS to a server on 127.0.0.1. Runs under Wine here.

#include "config/ConfigFiles.h"
#include "helpers/TestHelpers.h"
#include "platform/Platform.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillet;
using namespace quillet::test;

TEST (WindowsPaths, BackslashIsTheSeparatorOfThePathRules)
{
    EXPECT_EQ (platform::kFolderSeparator, '\\');

    const std::string folder = "C:\\Users\\musician\\Documents\\Marrowick\\Quillet";
    const std::pair<std::string, std::string> cases[] = {
        { "map.csv", folder + "\\map.csv" },
        { "\\map.csv", folder + "\\\\map.csv" },        // the only separator is the first character
        { "sub\\map.csv", "sub\\map.csv" },             // any other separator: used as written
        { "C:\\Shows\\map.csv", "C:\\Shows\\map.csv" }, // drive letters
        { "\\\\server\\share\\map.csv", "\\\\server\\share\\map.csv" },
        { "sub/map.csv", folder + "\\sub/map.csv" }, // '/' is no separator here
        { "", folder + "\\" },
    };

    for (const auto& [path, resolved] : cases)
        EXPECT_EQ (ResolveConfigPath (folder, path), resolved) << path;

    EXPECT_EQ (FolderPart (folder + "\\DC.csv"), folder);
    EXPECT_EQ (FolderPart ("\\\\server\\share\\DC.csv"), "\\\\server\\share");
    EXPECT_EQ (FolderPart ("C:\\DC.csv"), "C:");
}

TEST (WindowsPlatform, TheShellFoldersAreTheUsersOwn)
{
    const auto documents = platform::GetUserDocumentsFolder();
    const auto appData = platform::GetUserApplicationDataFolder();
    const char* profile = std::getenv ("USERPROFILE");
    const char* roaming = std::getenv ("APPDATA");

    ASSERT_NE (profile, nullptr);
    ASSERT_NE (roaming, nullptr);
    EXPECT_EQ (juce::File (documents).getParentDirectory(), juce::File (profile)) << documents;
    EXPECT_EQ (juce::File (appData), juce::File (roaming)) << appData;
    EXPECT_TRUE (juce::File (documents).isDirectory());

    // The app's own paths follow from them.
    EXPECT_EQ (platform::GetDefaultDeviceConfigFilePath(), documents + "\\Marrowick\\Quillet\\DC.csv");
}

TEST (WindowsPlatform, FileStatusUsesTheSixtyFourBitStatCall)
{
    TempFolder folder;
    const auto file = folder.Path() + "\\DC.csv";
    WriteFile (file, "Service,x\n");

    EXPECT_TRUE (platform::FileExists (file));
    EXPECT_FALSE (platform::FileExists (folder.Path() + "\\missing.csv"));
    EXPECT_EQ (platform::GetFileStatus (file).kind, platform::FileStatus::Kind::regularFile);
    EXPECT_EQ (platform::GetFileStatus (file).size, 10u);
    EXPECT_EQ (platform::GetFileStatus (folder.Path()).kind, platform::FileStatus::Kind::folder);
    EXPECT_EQ (platform::GetFileStatus (folder.Path() + "\\missing.csv").kind, platform::FileStatus::Kind::missing);
    EXPECT_EQ (ConfigFileProblem ("Map", folder.Path()), "Map file is a folder, not a file: " + folder.Path());
}

// Needs QUILLET_RECEIVER_PORT: a quillet-receiver (a Linux process: Wine shares
// the loopback) started by tests/windows/with-receiver.sh, answering 201.
TEST (WindowsPosting, ProcessBlockPostsToAServerOnLoopback)
{
    const char* port = std::getenv ("QUILLET_RECEIVER_PORT");

    if (port == nullptr)
        GTEST_SKIP() << "run through tests/windows/with-receiver.sh";

    TempFolder folder;
    const auto config = folder.Path() + "\\DC.csv";
    WriteFile (folder.Path() + "\\MidiMap.csv", ExampleMidiMap());
    WriteFile (folder.Path() + "\\Commands.csv", ExampleCommands());
    WriteFile (config, std::string ("Service,http://127.0.0.1:") + port + "/api/json\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");

    QuilletAudioProcessor processor (config, quillet::test::Reporter());
    ASSERT_TRUE (processor.IsConfigurationLoaded()) << processor.GetLastConfigurationError();

    std::vector<RequestOutcome> outcomes;
    processor.SetRequestListener ([&] (const RequestOutcome& outcome) { outcomes.push_back (outcome); });
    processor.prepareToPlay (48000.0, 512);

    for (int block = 0; block < 2; ++block)
        FeedBlock (processor, { juce::MidiMessage::controllerEvent (1, 20, 127) }, 512);

    ASSERT_EQ (outcomes.size(), 2u);
    EXPECT_EQ (outcomes[0].kind, RequestOutcome::Kind::posted) << outcomes[0].error;
    EXPECT_EQ (outcomes[0].httpStatus, 201);
    EXPECT_EQ (outcomes[0].innerRequest, "{\"mix/chan/0/matrix/mute\":1}");
    EXPECT_EQ (outcomes[1].innerRequest, "{\"mix/chan/0/matrix/mute\":0}");

    // The log is under %APPDATA%\Marrowick.
    const auto log = processor.GetLogFile();
    EXPECT_EQ (log.getParentDirectory().getFullPathName().toStdString(), platform::GetUserApplicationDataFolder() + "\\Marrowick");
    EXPECT_TRUE (log.loadFileAsString().contains ("HTTP status: 201"));
}

TEST (WindowsPosting, ACommandOfItsOwnSendsItsMethodUrlAndBodyFile)
{
    const char* port = std::getenv ("QUILLET_RECEIVER_PORT");

    if (port == nullptr)
        GTEST_SKIP() << "run through tests/windows/with-receiver.sh";

    TempFolder folder;
    const auto config = folder.Path() + "\\DC.csv";
    WriteFile (folder.Path() + "\\MidiMap.csv", ExampleMidiMap());
    WriteFile (folder.Path() + "\\Commands.csv", "Command,Request,Transform,Method,Url,ContentType,RequestFile\r\n"
                                                 "Boundary,-,-,-,-,-,-\r\n"
                                                 "Mute,-,2=GetState(0);2=Negate;2=SetState(0),PATCH,/api/lights/{2},application/json,mute.json\r\n");
    WriteFile (folder.Path() + "\\mute.json", "{{\r\n  \"on\": {2},\r\n  \"ch\": {1}\r\n}}\r\n");
    WriteFile (config, std::string ("Service,http://127.0.0.1:") + port + "/api/json\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n"
                           + "Header:Authorization,Bearer windows-s3cret\n");

    QuilletAudioProcessor processor (config, quillet::test::Reporter());
    ASSERT_TRUE (processor.IsConfigurationLoaded()) << processor.GetLastConfigurationError();

    std::vector<RequestOutcome> outcomes;
    processor.SetRequestListener ([&] (const RequestOutcome& outcome) { outcomes.push_back (outcome); });
    processor.prepareToPlay (48000.0, 512);
    FeedBlock (processor, { juce::MidiMessage::controllerEvent (1, 20, 127) }, 512);

    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].kind, RequestOutcome::Kind::posted) << outcomes[0].error;
    EXPECT_EQ (outcomes[0].httpStatus, 201);
    EXPECT_EQ (outcomes[0].target, std::string ("PATCH http://127.0.0.1:") + port + "/api/lights/1");
    EXPECT_EQ (outcomes[0].innerRequest, "{\r\n  \"on\": 1,\r\n  \"ch\": 0\r\n}\r\n");

    const auto log = processor.GetLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Header: Authorization: ***"));
    EXPECT_FALSE (log.contains ("windows-s3cret"));
}
