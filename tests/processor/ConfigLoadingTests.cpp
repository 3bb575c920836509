#include "app/WindowReporter.h"
#include "check/ConfigurationCheck.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

using quillet::QuilletAudioProcessor;
using quillet::TlsSettings;
using namespace quillet::test;

namespace
{

class ConfigLoadingTest : public ::testing::Test
{
protected:
    void TearDown() override { TakeMessageBoxes(); }

    // The log messages written since the mark.
    std::vector<std::string> LogSince (QuilletAudioProcessor& processor, std::size_t mark)
    {
        const auto all = ReadLogMessages (processor.GetLogFile());
        return { all.begin() + (long) std::min (mark, all.size()), all.end() };
    }

    std::size_t LogMark (QuilletAudioProcessor& processor) { return ReadLogMessages (processor.GetLogFile()).size(); }

    ScopedHome home;
};
} // namespace

TEST_F (ConfigLoadingTest, AGoodConfigurationLoadsInOrderAndReachesTheEngine)
{
    home.WriteExampleConfiguration ("http://user:secret@127.0.0.1:9/api");
    QuilletAudioProcessor processor (quillet::test::Reporter());
    EXPECT_TRUE (TakeMessageBoxes().empty());

    const auto folder = home.ConfigFolder();
    const auto messages = ReadLogMessages (processor.GetLogFile());
    const std::vector<std::string> expected {
        "Load All... ",
        "LoadDeviceConfig... ",
        "CsvParseAsKeyValue: " + folder + "/DC.csv",
        "CsvParseAsKeyValue done...",
        "m_serviceUrl: http://user:***@127.0.0.1:9/api",
        "m_mapFilePath: MidiMap.csv",
        "m_commandFilePath: Commands.csv",
        "m_deviceConfigFolder: " + folder,
        "LoadCommands",
        "LoadMidiMap",
        "LoadAll return true... ",
    };

    const auto first = std::find (messages.begin(), messages.end(), "Load All... ");
    ASSERT_NE (first, messages.end());
    EXPECT_EQ (std::vector<std::string> (first, messages.end()), expected);
    EXPECT_EQ (processor.GetLogFile().loadFileAsString().indexOf ("secret"), -1) << "the password never reaches the log";

    EXPECT_EQ (processor.GetRequestEngine().GetServiceUrl(), "http://user:secret@127.0.0.1:9/api") << "used unmasked";
    EXPECT_EQ (processor.GetConfiguration().mapFilePath, folder + "/MidiMap.csv");
    EXPECT_EQ (processor.GetConfiguration().commandFilePath, folder + "/Commands.csv");
    EXPECT_EQ (processor.GetConfiguration().deviceConfigFolder, folder);
    EXPECT_EQ (processor.GetConfiguration().midiMapCount, 3);
    EXPECT_EQ (processor.GetConfiguration().commandCount, 4);
    EXPECT_EQ (processor.GetConfiguration().boundary,
               "------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{}\r\n------WebKitFormBoundary--\r\n");
    EXPECT_EQ (processor.GetRequestEngine().GetMidiMapRowCount(), 3);
    EXPECT_EQ (processor.GetRequestEngine().GetCommandRowCount(), 4);
    EXPECT_EQ (processor.GetRequestEngine().GetBoundary(), processor.GetConfiguration().boundary);
}

TEST_F (ConfigLoadingTest, MissingDeviceConfigIsShownLoggedAndReadsNothingElse)
{
    // At start the main window appears after the processor reported the problem:
    // the window app's box still ends up in front of it.
    QuilletAudioProcessor processor (quillet::WindowReporter::Get());
    juce::DocumentWindow mainWindow ("Quillet", juce::Colours::black, 0);
    mainWindow.setBounds (0, 0, 800, 600);
    mainWindow.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto& desktop = juce::Desktop::getInstance();
    ASSERT_GT (desktop.getNumComponents(), 0);
    EXPECT_NE (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (desktop.getNumComponents() - 1)), nullptr)
        << "the box is the frontmost window";

    const auto folder = home.Documents() + "/Marrowick/Quillet";
    const auto path = folder + "/DC.csv";
    const auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Configuration Error");
    EXPECT_EQ (boxes[0].message, "Device config file does not exist at: " + path + "\r\n\r\nCreate the folder " + folder
                                     + " and copy Quillet's example files (examples/*.csv) into it, or press \"Create example "
                                       "configuration\" in the window.\r\n\r\nNothing is loaded yet. Save the fixed file and Quillet loads it.");

    const auto messages = ReadLogMessages (processor.GetLogFile());
    const std::vector<std::string> tail { "Load All... ", "LoadDeviceConfig... ",
                                          "Device config file does not exist at:" + path,
                                          "Device config file does not exist at: " + path,
                                          "LoadAll return false... " };
    ASSERT_GE (messages.size(), tail.size());
    EXPECT_EQ (std::vector<std::string> (messages.end() - (long) tail.size(), messages.end()), tail);
    EXPECT_EQ (processor.GetRequestEngine().GetServiceUrl(), "");
    EXPECT_EQ (processor.GetConfiguration().midiMapCount, 0);
}

TEST_F (ConfigLoadingTest, MissingMapOrCommandFileFailsAfterThePathsAreResolved)
{
    struct Case
    {
        bool writeMap;
        bool writeCommands;
        std::string logLine;
        std::string shown;
    };

    const auto folder = home.ConfigFolder();
    const Case cases[] = {
        { false, true, "Map file does not exist at : " + folder + "/MidiMap.csv", "Map file does not exist at: " + folder + "/MidiMap.csv" },
        { true, false, "Command file does not exist at: " + folder + "/Commands.csv", "Command file does not exist at: " + folder + "/Commands.csv" },
    };

    for (const auto& c : cases)
    {
        juce::File (folder).deleteRecursively();
        home.WriteDeviceConfig ("http://h/a", "MidiMap.csv", "Commands.csv");

        if (c.writeMap)
            home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap());

        if (c.writeCommands)
            home.WriteConfigFile ("Commands.csv", ExampleCommands());

        QuilletAudioProcessor processor (quillet::test::Reporter());
        const auto boxes = TakeMessageBoxes();
        EXPECT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes.empty() ? "(no box)" : boxes[0].problem, c.shown);

        const auto messages = ReadLogMessages (processor.GetLogFile());
        const std::vector<std::string> tail { c.logLine, c.shown, "LoadAll return false... " };
        EXPECT_EQ (std::vector<std::string> (messages.end() - 3, messages.end()), tail);
        // Nothing is in force before a load succeeds, and the summary shows no URL
        // requests do not go to; it says the load failed.
        EXPECT_EQ (processor.GetConfiguration().serviceUrl, "");
        EXPECT_TRUE (processor.GetStatusText().contains ("Service URL: \n")) << processor.GetStatusText();
        EXPECT_TRUE (processor.GetStatusText().contains ("Loaded: never\nLast load failed at ")) << processor.GetStatusText();
        EXPECT_TRUE (processor.GetStatusText().contains (": " + c.shown + " \xe2\x80\x94 nothing is loaded\n")) << processor.GetStatusText();
        EXPECT_EQ (processor.GetRequestEngine().GetServiceUrl(), "");
        EXPECT_EQ (processor.GetRequestEngine().GetMidiMapRowCount(), 0);
    }
}

// After a good load, a reload with one file broken: what the processor and the
// engine hold afterwards, and how the user hears of it.
TEST_F (ConfigLoadingTest, AFailedReloadKeepsTheLastGoodConfigurationInTheEngine)
{
    struct Case
    {
        const char* name;
        std::string file;
        std::string text;
        std::string raised;        // "(no error)" when LoadAll returns
        std::string mapFault;      // where the invalid map's box says the fault is, after the folder; empty: no box
        std::int32_t commandCount; // the processor's own counts afterwards: the last good ones
        std::int32_t mapCount;
        std::string serviceUrlRead; // the URL in force and shown stays the good one
    };

    const Case cases[] = {
        { "map has a row one cell too wide", "MidiMap.csv",
          "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,127,Mu,te,0,-\n",
          "(no error)", "/MidiMap.csv:2: All rows must contain the same number of columns 7. Row 1 does not.  (Note row number excludes commented rows).", 4, 3, "http://good/api" },
        { "map ends in a blank line", "MidiMap.csv",
          "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,127,Mute,0,-\n\n",
          "(no error)", "/MidiMap.csv:3: All rows must contain the same number of columns 7. Row 2 does not.  (Note row number excludes commented rows).", 4, 3, "http://good/api" },
        { "command file without Boundary", "Commands.csv", "Command,Request,Transform\nMute,x,0=Negate\n",
          "Now row found with a value of Boundary in column named: Command", "", 4, 3, "http://good/api" },
        { "command file with duplicate header", "Commands.csv", "Command,Command\n",
          "All header columns must be unique", "", 4, 3, "http://good/api" },
        { "command file without Request", "Commands.csv", "Command,Transform\nBoundary,x\n",
          "Header not found: Request", "", 4, 3, "http://good/api" },
        { "DC.csv without CommandFile", "DC.csv", "Service,http://new/api\nMapFile,MidiMap.csv\n",
          "Key not found: CommandFile", "", 4, 3, "http://good/api" },
        { "DC.csv with a duplicate key", "DC.csv", "Service,http://new/api\nService,x\n",
          "Keys are not unique. Service occurs more than once", "", 4, 3, "http://good/api" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        home.WriteExampleConfiguration ("http://good/api");
        QuilletAudioProcessor processor (quillet::test::Reporter());
        EXPECT_TRUE (TakeMessageBoxes().empty());

        home.WriteConfigFile (c.file, c.text);

        bool result = true;
        EXPECT_EQ (ErrorOf ([&] { result = processor.LoadAll(); }), c.raised);
        const auto boxes = TakeMessageBoxes();

        if (! c.mapFault.empty())
        {
            const auto fault = home.ConfigFolder() + c.mapFault;
            EXPECT_FALSE (result);
            EXPECT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes.empty() ? "(no box)" : boxes[0].problem, "Invalid MIDI Map file.  Please check and try again.\r\n" + fault);
            const auto messages = ReadLogMessages (processor.GetLogFile());
            ASSERT_GE (messages.size(), 2u);
            EXPECT_EQ (std::vector<std::string> (messages.end() - 2, messages.end()),
                       (std::vector<std::string> { "Invalid MIDI Map file.  Please check and try again.", fault }));
        }
        else
        {
            EXPECT_TRUE (boxes.empty()) << "reader errors leave LoadAll without a box";
        }

        EXPECT_EQ (processor.GetConfiguration().commandCount, c.commandCount);
        EXPECT_EQ (processor.GetConfiguration().midiMapCount, c.mapCount);
        EXPECT_EQ (processor.GetConfiguration().serviceUrl, c.serviceUrlRead);
        EXPECT_EQ (processor.GetRequestEngine().GetServiceUrl(), "http://good/api") << "the URL goes with the tables";
        EXPECT_EQ (processor.GetRequestEngine().GetMidiMapRowCount(), 3) << "the engine keeps the last good map";
        EXPECT_EQ (processor.GetRequestEngine().GetCommandRowCount(), 4) << "the engine keeps the last good commands";
    }
}

// Regression: the processor kept a failed load's parts, so the window showed a new
// Service URL, TLS settings and counts that were not in force, and a failed DC.csv's
// log settings were applied.
TEST_F (ConfigLoadingTest, AFailedLoadChangesNothingShownAndTheSummarySaysItFailed)
{
    home.WriteExampleConfiguration ("http://good/api");
    QuilletAudioProcessor processor (quillet::test::Reporter());
    const auto goodSummary = processor.GetStatusText();

    home.WriteConfigFile ("DC.csv", "Service,https://new/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n"
                                    "TlsVerifyHost,no\nLogMaxMegabytes,1\n");
    home.WriteConfigFile ("Commands.csv", "Command,Request,Transform\nBoundary,,x\nOnly,a,0=Negate\n");
    home.WriteConfigFile ("MidiMap.csv", "Channel,Channel\n");

    EXPECT_FALSE (processor.LoadAll());
    const auto summary = processor.GetStatusText().toStdString();
    EXPECT_EQ (processor.GetConfiguration().commandCount, 4) << "the processor keeps the configuration in force";
    EXPECT_EQ (processor.GetConfiguration().serviceUrl, "http://good/api");
    EXPECT_EQ (processor.GetConfiguration().tls, TlsSettings {});
    EXPECT_EQ (processor.GetRequestEngine().GetCommandRowCount(), 4);
    EXPECT_EQ (summary.rfind (goodSummary.toStdString(), 0), 0u) << "the summary starts as before:\n"
                                                                 << summary;
    EXPECT_NE (summary.find ("\nLast load failed at "), std::string::npos) << summary;
    EXPECT_NE (summary.find (": Invalid MIDI Map file.  Please check and try again. " + home.ConfigFolder() + "/MidiMap.csv:1: All header columns must be unique (\"Channel\" repeats) \xe2\x80\x94 running the configuration loaded at "),
               std::string::npos)
        << summary;

    // The failed DC.csv's log bound is not applied: a megabyte more stays in one file.
    const auto log = processor.GetLogFile();
    const std::string line (1000, 'x');

    for (int i = 0; i < 1100; ++i)
        processor.Log (line);

    processor.timerCallback();
    EXPECT_EQ (processor.GetLogFile(), log);

    // Corrected files load again, reach the engine, and the failure line goes.
    home.WriteConfigFile ("MidiMap.csv", "Channel,Type,Controller #,Value,Action,Param1,Param2\n");
    home.WriteConfigFile ("DC.csv", "Service,http://new/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
    TakeMessageBoxes();
    EXPECT_TRUE (processor.LoadAll());
    EXPECT_EQ (processor.GetRequestEngine().GetMidiMapRowCount(), 0);
    EXPECT_EQ (processor.GetRequestEngine().GetCommandRowCount(), 2);
    EXPECT_EQ (processor.GetConfiguration().serviceUrl, "http://new/api");
    EXPECT_FALSE (processor.GetStatusText().contains ("Last load failed"));
}

TEST_F (ConfigLoadingTest, DeviceConfigPathsResolveAgainstTheFolderOfDcCsv)
{
    const auto folder = home.ConfigFolder();
    const auto elsewhere = home.Home() + "/elsewhere";
    WriteFile (elsewhere + "/map.csv", ExampleMidiMap());
    home.WriteConfigFile ("Commands.csv", ExampleCommands());
    home.WriteDeviceConfig ("http://h/a", elsewhere + "/map.csv", "Commands.csv");

    QuilletAudioProcessor processor (quillet::test::Reporter());
    EXPECT_TRUE (TakeMessageBoxes().empty());
    EXPECT_EQ (processor.GetConfiguration().mapFilePath, elsewhere + "/map.csv") << "a path with a folder is used unchanged";
    EXPECT_EQ (processor.GetConfiguration().commandFilePath, folder + "/Commands.csv");

    // Reloading resolves afresh from the file: no double prefix.
    EXPECT_TRUE (processor.LoadAll());
    EXPECT_EQ (processor.GetConfiguration().commandFilePath, folder + "/Commands.csv");

    // A value with a space after the comma is looked for under that name.
    home.WriteDeviceConfig ("http://h/a", "MidiMap.csv", " Commands.csv");
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap());
    EXPECT_FALSE (processor.LoadAll());
    const auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].problem, "Command file does not exist at: " + folder + "/ Commands.csv");
}

TEST_F (ConfigLoadingTest, ABadFileAtStartUpNeverStopsAProcessorThatCanBeBuilt)
{
    // Each of these is reported and the processor runs on without a configuration.
    const std::pair<const char*, const char*> brokenMaps[] = {
        { "MidiMap.csv", "A,A\n" },
        { "MidiMap.csv", "" },
        { "MidiMap.csv", "\xEF\xBB\xBF\xFF\xFE,\x01\n\x02" },
    };

    for (const auto& [file, text] : brokenMaps)
    {
        home.WriteExampleConfiguration();
        home.WriteConfigFile (file, text);
        QuilletAudioProcessor processor (quillet::test::Reporter());
        TakeMessageBoxes();

        EXPECT_EQ (FeedBlock (processor, { juce::MidiMessage::controllerEvent (1, 20, 127) }).getNumEvents(), 1);
    }
}

// Regression: a service URL without a scheme showed its password in the log and
// the summary.
TEST_F (ConfigLoadingTest, APasswordInAUrlWithoutSchemeIsNeverShownOrLogged)
{
    home.WriteExampleConfiguration ("//user:s3cret@127.0.0.1:9/api");
    QuilletAudioProcessor processor (quillet::test::Reporter());
    EXPECT_TRUE (TakeMessageBoxes().empty());

    FeedBlock (processor, { juce::MidiMessage::controllerEvent (1, 20, 127) });

    const auto log = processor.GetLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("m_serviceUrl: //user:***@127.0.0.1:9/api")) << log;
    EXPECT_TRUE (log.contains ("Posting to: //user:***@127.0.0.1:9/api")) << log;
    EXPECT_FALSE (log.contains ("s3cret"));
    EXPECT_TRUE (processor.GetStatusText().contains ("Service URL: //user:***@127.0.0.1:9/api"));
    EXPECT_FALSE (processor.GetStatusText().contains ("s3cret"));
}

// Regression: a folder (also "MapFile,," which names DC.csv's own folder), a pipe or
// a device as a configuration file gave an unclear error, aborted or hung.
TEST_F (ConfigLoadingTest, AFileThatIsNoRegularFileIsNamedAndTheLastGoodTablesStay)
{
    const auto folder = home.ConfigFolder();
    ASSERT_EQ (::mkfifo ((folder + "/pipe.csv").c_str(), 0600), 0);
    juce::File (folder + "/sub").createDirectory();

    struct Case
    {
        std::string mapFile;
        std::string shown;
    };

    const Case cases[] = {
        { "sub", "Map file is a folder, not a file: " + folder + "/sub" },
        { ",", "Map file is a folder, not a file: " + folder + "/" },
        { "pipe.csv", "Map file is not a regular file (a pipe or a device): " + folder + "/pipe.csv" },
        { "/dev/zero", "Map file is not a regular file (a pipe or a device): /dev/zero" },
    };

    home.WriteExampleConfiguration();
    QuilletAudioProcessor processor (quillet::test::Reporter());
    ASSERT_TRUE (TakeMessageBoxes().empty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mapFile);
        home.WriteConfigFile ("DC.csv", "Service,http://h/a\nMapFile," + c.mapFile + "\nCommandFile,Commands.csv\n");
        EXPECT_FALSE (processor.LoadAll());
        const auto boxes = TakeMessageBoxes();
        EXPECT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes.empty() ? "(no box)" : boxes[0].problem, c.shown);
        EXPECT_EQ (processor.GetLastConfigurationError(), c.shown);
        EXPECT_EQ (processor.GetRequestEngine().GetMidiMapRowCount(), 3) << "the engine keeps the last good map";
    }

    // A DC.csv that is a folder.
    juce::File (folder + "/DC.csv").deleteFile();
    juce::File (folder + "/DC.csv").createDirectory();
    EXPECT_FALSE (processor.LoadAll());
    const auto boxes = TakeMessageBoxes();
    EXPECT_EQ (boxes.empty() ? "(no box)" : boxes[0].problem, "Device config file is a folder, not a file: " + folder + "/DC.csv");
}

TEST_F (ConfigLoadingTest, ACommandRowOrHeaderKeyThatCannotBeUsedIsNamedWithItsLineAndTheLastGoodStays)
{
    const auto folder = home.ConfigFolder();
    const std::string header = "Command,Request,Transform,Method,Url,ContentType,RequestFile\n";
    const std::string boundary = "Boundary,{},-,BOGUS,-,-,-\n"; // its other cells are not used
    const std::string dc = "Service,http://127.0.0.1:9/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n";

    struct Case
    {
        std::string commands; // after the header and the Boundary row, at line 3
        std::string extraKeys;
        std::string shown;
    };

    const Case cases[] = {
        { "; a comment line counts\nLight,{0},0=Increment,FETCH,-,-,-\n", "",
          folder + "/Commands.csv:4: Method must be POST, GET, PUT, PATCH or DELETE, not: FETCH" },
        { "Level,{0},0=Increment,GET,/x,-,-\n", "", folder + "/Commands.csv:3: a GET request carries no body, so Request must be empty or -, not: {0}" },
        { "Light,-,0=Increment,PUT,-,application/json,missing.json\n", "",
          folder + "/Commands.csv:3: Request file does not exist at: " + folder + "/missing.json" },
        { "Light,-,0=Increment,PUT,-,application/json,-\n", "Header:Bad Name,Bearer s3cret\n",
          folder + "/DC.csv:4: Header:Bad Name: \"Bad Name\" is not a header name (letters, digits and !#$%&'*+-.^_`|~ only)" },
    };

    home.WriteExampleConfiguration();
    QuilletAudioProcessor processor (quillet::test::Reporter());
    ASSERT_TRUE (processor.IsConfigurationLoaded());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        home.WriteConfigFile ("DC.csv", dc + c.extraKeys);
        home.WriteConfigFile ("Commands.csv", header + boundary + c.commands);
        EXPECT_FALSE (processor.ReloadConfiguration());

        const auto boxes = TakeMessageBoxes();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].problem, c.shown);
        EXPECT_EQ (processor.GetRequestEngine().GetServiceUrl(), "http://127.0.0.1:9/api") << "the last good configuration stays";
        EXPECT_EQ (processor.GetRequestEngine().GetCommandRowCount(), 4);
        EXPECT_EQ (processor.GetLogFile().loadFileAsString().indexOf ("s3cret"), -1);
    }

    // Fixed, the file's content stands in for the request, and the key is logged masked.
    home.WriteConfigFile ("light.json", "{{\"a\": {0}, \"b\": 2}}");
    home.WriteConfigFile ("DC.csv", dc + "Header:Authorization,Bearer s3cret\n");
    home.WriteConfigFile ("Commands.csv", header + boundary + "Mute,-,0=Increment,PUT,-,application/json,light.json\n");
    ASSERT_TRUE (processor.ReloadConfiguration()) << processor.GetLastConfigurationError();
    EXPECT_EQ (processor.GetConfiguration().requestFilePaths, std::vector<std::string> { folder + "/light.json" });

    std::string action, inner, body;
    ASSERT_TRUE (processor.GetRequestEngine().PreviewRequest (juce::MidiMessage::controllerEvent (1, 20, 127), action, inner, body));
    EXPECT_EQ (inner, "{\"a\": 128, \"b\": 2}");

    const auto log = ReadLogMessages (processor.GetLogFile());
    EXPECT_NE (std::find (log.begin(), log.end(), "Header: Authorization: ***"), log.end());
    EXPECT_EQ (processor.GetLogFile().loadFileAsString().indexOf ("s3cret"), -1);
}

// Regression: settings were read loosely and differently by the loader and the
// checker ("TlsVerifyHost, No " was no, "LogMaxMegabytes,abc" the default, a CA
// file that holds no certificate passed, a symbolic link loop "did not exist").
// Both read them with the same code now and say the same.
TEST_F (ConfigLoadingTest, TheLoaderAndTheCheckerReadEverySettingAlikeAndStrictly)
{
    const auto folder = home.ConfigFolder();
    home.WriteExampleConfiguration ("https://127.0.0.1:9/api");
    home.WriteConfigFile ("notes.pem", "my device's certificate\n");
    home.WriteConfigFile ("broken.pem", "-----BEGIN CERTIFICATE-----\nnot*base64\n-----END CERTIFICATE-----\n");
    home.WriteConfigFile ("key.pem", "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n");
    ASSERT_EQ (::symlink ("loop.csv", (folder + "/loop.csv").c_str()), 0);

    const std::string dc = "Service,https://127.0.0.1:9/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n";
    const std::string mustBeNumber = " must be a whole number from 1 to 100000, not: ";

    const std::pair<std::string, std::string> cases[] = {
        { "TlsVerifyHost,No", "DC.csv:4: TlsVerifyHost must be yes or no, not: No" },
        { "TlsVerifyHost, no", "DC.csv:4: TlsVerifyHost must be yes or no, not:  no" },
        { "TlsVerifyHost,,", "DC.csv:4: TlsVerifyHost must be yes or no, not: " },
        { "CaFile,,", "DC.csv:4: CaFile is empty: name the PEM file of the device's certificate, or leave the key out" },
        { "CaFile,notes.pem", "DC.csv:4: CA file " + folder + "/notes.pem: it holds no certificate (-----BEGIN CERTIFICATE----- ... -----END CERTIFICATE-----)" },
        { "CaFile,broken.pem", "DC.csv:4: CA file " + folder + "/broken.pem: certificate 1 is not base64" },
        { "CaFile,key.pem", "DC.csv:4: CA file " + folder + "/key.pem: certificate 1 is not a certificate" },
        { "LogMaxMegabytes,0", "DC.csv:4: LogMaxMegabytes" + mustBeNumber + "0" },
        { "LogMaxMegabytes,-1", "DC.csv:4: LogMaxMegabytes" + mustBeNumber + "-1" },
        { "LogMaxMegabytes,1.5", "DC.csv:4: LogMaxMegabytes" + mustBeNumber + "1.5" },
        { "LogMaxMegabytes, 1", "DC.csv:4: LogMaxMegabytes" + mustBeNumber + " 1" },
        { "LogMaxMegabytes,99999999999", "DC.csv:4: LogMaxMegabytes" + mustBeNumber + "99999999999" },
        { "LogKeepFiles,abc", "DC.csv:4: LogKeepFiles" + mustBeNumber + "abc" },
        { "LogKeepFiles,030", "DC.csv:4: LogKeepFiles" + mustBeNumber + "030" },
    };

    QuilletAudioProcessor processor (quillet::test::Reporter());
    ASSERT_TRUE (processor.IsConfigurationLoaded());

    for (const auto& [line, shown] : cases)
    {
        SCOPED_TRACE (line);
        home.WriteConfigFile ("DC.csv", dc + line + "\n");
        EXPECT_FALSE (processor.ReloadConfiguration());
        const auto boxes = TakeMessageBoxes();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].problem, folder + "/" + shown);

        std::vector<std::string> findings;

        for (const auto& problem : quillet::CheckConfiguration (folder + "/DC.csv"))
            if (problem.severity == quillet::ConfigurationProblem::Severity::error)
                findings.push_back (problem.ToString());

        EXPECT_EQ (findings, std::vector<std::string> { folder + "/" + shown }) << "quillet-check says the same";
    }

    // Exactly yes and no, and plain whole numbers, are taken.
    home.WriteConfigFile ("DC.csv", dc + "TlsVerifyHost,no\nLogMaxMegabytes,5\nLogKeepFiles,1\n");
    EXPECT_TRUE (processor.ReloadConfiguration()) << processor.GetLastConfigurationError();
    EXPECT_FALSE (processor.GetConfiguration().tls.verifyHost);
    EXPECT_EQ (processor.GetConfiguration().logMaxMegabytes, 5);
    EXPECT_EQ (processor.GetConfiguration().logKeepFiles, 1);

    // A symbolic link that loops is named for what it is.
    home.WriteConfigFile ("DC.csv", "Service,http://127.0.0.1:9/api\nMapFile,loop.csv\nCommandFile,Commands.csv\n");
    EXPECT_FALSE (processor.ReloadConfiguration());
    EXPECT_EQ (processor.GetLastConfigurationError(), "Map file cannot be reached (Too many levels of symbolic links): " + folder + "/loop.csv");
    TakeMessageBoxes();
}
