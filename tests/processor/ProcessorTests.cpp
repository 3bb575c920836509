#include "app/ProcessorFactory.h"
#include "helpers/TestHelpers.h"
#include "processor/BlockLog.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using quillet::QuilletAudioProcessor;
using namespace quillet::test;

namespace
{
class ProcessorTest : public ::testing::Test
{
protected:
    void TearDown() override { TakeMessageBoxes(); }

    ScopedHome home;
};

using Set = juce::AudioChannelSet;
} // namespace

TEST_F (ProcessorTest, HostOverridesAnswerAsAPlainMidiInAudioSilencer)
{
    home.WriteExampleConfiguration();
    QuilletAudioProcessor processor (quillet::test::Reporter());

    EXPECT_EQ (processor.getName(), "Quillet");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);

    const auto urlBefore = processor.GetRequestEngine().GetServiceUrl();
    const char junk[] = "anything at all";
    processor.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (processor.GetRequestEngine().GetServiceUrl(), urlBefore);
    EXPECT_EQ (processor.GetConfiguration().midiMapCount, 3);
}

TEST_F (ProcessorTest, BusLayoutsNeedAMonoOrStereoOutputAndTheSameInput)
{
    home.WriteExampleConfiguration();
    QuilletAudioProcessor processor (quillet::test::Reporter());

    struct Case
    {
        Set input;
        Set output;
        bool supported;
    };

    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST_F (ProcessorTest, StartUpLogLinesComeFirstInOrder)
{
    home.WriteExampleConfiguration();
    QuilletAudioProcessor processor (quillet::test::Reporter());

    const auto logFile = processor.GetLogFile();
    EXPECT_EQ (logFile.getParentDirectory().getFullPathName().toStdString(), home.Home() + "/.config/Marrowick");
    EXPECT_TRUE (logFile.getFileName().startsWith ("Quillet"));
    EXPECT_EQ (logFile.getFileExtension(), ".txt");
    EXPECT_TRUE (logFile.loadFileAsString().contains ("Welcome to Quillet"));

    const auto messages = ReadLogMessages (logFile);
    const auto dcPath = home.Documents() + "/Marrowick/Quillet/DC.csv";
    const std::vector<std::string> expected {
        "Project Version: 1.0.0 (10030)",
        "userApplicationDataDirectory: " + home.Home() + "/.config",
        "userDocumentsDirectory: " + home.Documents(),
        "deviceConfigFilePath: " + dcPath,
        "commandFilePath: ",
        "Log Initialised... ",
        "Load All... ",
    };

    ASSERT_GE (messages.size(), expected.size());
    EXPECT_EQ (std::vector<std::string> (messages.begin(), messages.begin() + (long) expected.size()), expected);
    EXPECT_EQ (processor.GetConfiguration().deviceConfigFilePath, dcPath);

    for (const auto& time : ReadLogTimes (logFile))
        EXPECT_TRUE (juce::String (time).containsOnly ("-0123456789")) << "elapsed time field: " << time;
}

TEST_F (ProcessorTest, TwoStartsInTheSameSecondWriteTwoLogFiles)
{
    home.WriteExampleConfiguration();
    QuilletAudioProcessor first (quillet::test::Reporter());
    QuilletAudioProcessor second (quillet::test::Reporter());
    EXPECT_NE (first.GetLogFile(), second.GetLogFile());
    EXPECT_EQ (home.LogFiles().size(), 2u);
}

TEST_F (ProcessorTest, LogMessagesKeepLineBreaksAndStopAtANulCharacter)
{
    home.WriteExampleConfiguration();
    QuilletAudioProcessor processor (quillet::test::Reporter());

    processor.Log (std::string ("first line\nsecond line"));
    processor.Log (juce::String::fromUTF8 ("before\0after", 12));
    processor.Log (juce::String::fromUTF8 ("caf\xC3\xA9"));

    const auto text = processor.GetLogFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("first line\nsecond line")) << "the message is written as it comes";
    EXPECT_TRUE (text.contains (" before\r\n") || text.contains (" before\n"));
    EXPECT_FALSE (text.contains ("after"));
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("caf\xC3\xA9"))) << "text is written as UTF-8";
}

// Entries are put together as bytes, not through juce::String: the file must hold
// what juce::FileLogger made of them, for every text, also one split anywhere
// into the prefix and the text of a block log entry.
TEST_F (ProcessorTest, LogEntriesHoldTheBytesJuceWouldWriteForAnyText)
{
    const std::string cases[] = {
        "plain text",
        "first\nsecond",
        "caf\xC3\xA9 \xF0\x9F\x8E\x9B \xE2\x82\xAC",
        "bad \xFF byte",
        "overlong \xC0\x80 nul",
        "surrogate \xED\xA0\x80 half",
        "cut short \xE2\x82",
        "above \xF4\x90\x80\x80 U+10FFFF",
        std::string ("before\0after", 12),
        // Past the first eight bytes, where runs of ASCII are read a word at a time.
        "a longer run of ASCII, then \xFF",
        "a longer run of ASCII, caf\xC3\xA9 \xE2\x82 cut",
        std::string ("a longer run, a NUL\0 inside the word", 36),
        "",
    };

    // The entry's text after "<ms> ", up to the end of the file.
    const auto entryText = [] (const juce::File& file) {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const std::string all ((const char*) bytes.getData(), bytes.getSize());
        const auto banner = all.find ("Log started: ");
        const auto entry = all.find ("\r\n", banner) + 2;
        return all.substr (all.find (' ', entry) + 1);
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (text.data(), (int) text.size()).toStdString());
        const auto expected = juce::String::fromUTF8 (text.data(), (int) text.size()).toStdString() + "\r\n";

        for (std::size_t split = 0; split <= text.size(); ++split)
        {
            quillet::ProcessorLog log;
            log.Open();

            if (split == 0)
            {
                log.Write (text);
            }
            else
            {
                quillet::BlockLog block (log);
                block.Add (std::string_view (text).substr (0, split), std::string_view (text).substr (split));
                block.Flush();
            }

            EXPECT_EQ (entryText (log.GetFile()), expected) << "split at " << split;
            log.GetFile().deleteFile();
        }
    }
}

TEST_F (ProcessorTest, WithoutDcCsvTheProcessorStillRunsWithZeroedStateAndTicks)
{
    const auto start = juce::Time::getMillisecondCounter();
    QuilletAudioProcessor processor (quillet::test::Reporter());

    const auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Configuration Error");

    const auto flags = processor.GetRequestEngine().GetStateFlags();
    EXPECT_TRUE (std::all_of (flags.begin(), flags.end(), [] (auto f) { return f == 0; }));
    EXPECT_EQ (processor.GetRequestEngine().GetVarA(), 0);
    EXPECT_TRUE (processor.GetShowMidiEvents());

    // The timer runs: a queued message reaches the event list on the first tick,
    // about 500 ms after construction.
    FeedBlock (processor, { juce::MidiMessage::controllerEvent (1, 20, 127) });

    ASSERT_TRUE (RunMessageLoopUntil ([&] { return ! processor.GetMidiEventList().events.empty(); }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 300u) << "the first tick comes about 500 ms after start";
}

TEST_F (ProcessorTest, AnErrorDuringConstructionIsShownAsUnhandledExceptionAndGivesNoProcessor)
{
    home.WriteConfigFile ("DC.csv", "MapFile,m.csv\nCommandFile,c.csv\n");

    bool closed = false;
    std::unique_ptr<juce::AudioProcessor> processor (quillet::CreateProcessorOrShowError ([&] { closed = true; }));
    EXPECT_EQ (processor, nullptr);
    EXPECT_FALSE (closed) << "the callback waits for the user";

    const auto boxes = TakeMessageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Unhandled Exception");
    EXPECT_EQ (boxes[0].message, "Key not found: Service");
    EXPECT_TRUE (RunMessageLoopUntil ([&] { return closed; })) << "dismissing the box runs the callback";
}

TEST_F (ProcessorTest, FactoryReturnsAWorkingProcessorWhenTheConfigurationIsGood)
{
    home.WriteExampleConfiguration();
    std::unique_ptr<juce::AudioProcessor> processor (quillet::CreateProcessorOrShowError());
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), "Quillet");
    EXPECT_TRUE (TakeMessageBoxes().empty());
}

// Regression: the log grew without bound and every start left a file forever; then
// clean-up deleted every "Quillet*.txt" (a user's own files too), judged age by the
// modification time, and rotation never deleted anything.
TEST_F (ProcessorTest, OnlyTheLogsOwnFilesAreDeletedNewestByTheirNames)
{
    home.WriteExampleConfiguration();
    home.WriteConfigFile ("DC.csv", "Service,http://127.0.0.1:9/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\nLogKeepFiles,3\n");

    const juce::File logFolder (home.Home() + "/.config/Marrowick");
    logFolder.createDirectory();
    const char* const logs[] = { "Quillet2020-01-01_10-00-00.txt", "Quillet2020-01-01_10-00-00(2).txt",
                                 "Quillet2020-01-01_10-00-00(3).txt", "Quillet2020-01-01_10-00-00(10).txt",
                                 "Quillet2019-12-31_23-59-59.txt" };
    const char* const others[] = { "Quillet-notes.txt", "QuilletSettingsBackup.txt", "Quillet2020-01-01_10-00-00 copy.txt",
                                   "Quillet2020-01-01_10-00-00(x).txt", "Quillet2020-13-01_10.txt" };

    // The oldest name gets the newest time: age is read from the name.
    int minute = 0;

    for (const auto* name : logs)
    {
        logFolder.getChildFile (name).replaceWithText ("old log");
        logFolder.getChildFile (name).setLastModificationTime (juce::Time (2021, 0, 1, 10, 50 - minute++));
    }

    for (const auto* name : others)
        logFolder.getChildFile (name).replaceWithText ("the user's own");

    QuilletAudioProcessor processor (quillet::test::Reporter());
    ASSERT_TRUE (TakeMessageBoxes().empty());

    EXPECT_TRUE (logFolder.getChildFile ("Quillet2020-01-01_10-00-00(10).txt").existsAsFile());
    EXPECT_TRUE (logFolder.getChildFile ("Quillet2020-01-01_10-00-00(3).txt").existsAsFile());
    EXPECT_TRUE (processor.GetLogFile().existsAsFile());

    for (const auto* name : { "Quillet2020-01-01_10-00-00.txt", "Quillet2020-01-01_10-00-00(2).txt", "Quillet2019-12-31_23-59-59.txt" })
        EXPECT_FALSE (logFolder.getChildFile (name).existsAsFile()) << name << " is older than the two kept";

    for (const auto* name : others)
        EXPECT_TRUE (logFolder.getChildFile (name).existsAsFile()) << name << " is not the log's to delete";
}

TEST_F (ProcessorTest, AFullLogGoesOnInANewFileAtTheNextTickAndKeepsOnlyLogKeepFiles)
{
    home.WriteExampleConfiguration();
    home.WriteConfigFile ("DC.csv", "Service,http://127.0.0.1:9/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n"
                                    "LogMaxMegabytes,1\nLogKeepFiles,2\n");

    QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.stopTimer(); // the test ticks
    ASSERT_TRUE (TakeMessageBoxes().empty());

    const std::string line (1000, 'x');
    std::vector<juce::File> files { processor.GetLogFile() };

    for (int rotation = 1; rotation <= 3; ++rotation)
    {
        for (int i = 0; i < 1100; ++i)
            processor.Log (line);

        EXPECT_EQ (processor.GetLogFile(), files.back()) << "the posting thread never makes a file";
        processor.timerCallback();
        processor.Log ("after rotation " + std::to_string (rotation));
        files.push_back (processor.GetLogFile());
        ASSERT_NE (files.back(), files[files.size() - 2]);
        EXPECT_LE (files[files.size() - 2].getSize(), 1100 * 1004 + 4096);

        const auto kept = home.LogFiles();
        EXPECT_EQ (kept.size(), std::min<std::size_t> (2, files.size())) << "LogKeepFiles applies at every rotation";
    }

    // Newest always sorts newest, also within one second: the two last ones stay.
    EXPECT_TRUE (files[3].existsAsFile());
    EXPECT_TRUE (files[2].existsAsFile());
    EXPECT_FALSE (files[1].existsAsFile());
    EXPECT_EQ (ReadLogMessages (files[3]).back(), "after rotation 3");
}

// Regression: writes to a full disk failed without a word.
TEST_F (ProcessorTest, WritesThatFailAreCountedAndShownInTheSummary)
{
    home.WriteExampleConfiguration();
    QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.stopTimer();
    ASSERT_TRUE (TakeMessageBoxes().empty());
    ASSERT_TRUE (processor.GetLogProblem().empty());

    // The file may not grow: every write fails as on a full disk.
    rlimit before {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    limit.rlim_cur = (rlim_t) processor.GetLogFile().getSize();
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);

    for (int i = 0; i < 3; ++i)
        processor.Log ("lost line " + std::to_string (i));

    ::setrlimit (RLIMIT_FSIZE, &before);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (processor.IsLogWritable());
    const auto expected = "Log: cannot write " + processor.GetLogFile().getFullPathName().toStdString() + " (3 writes failed)";
    EXPECT_EQ (processor.GetLogProblem(), expected);
    EXPECT_TRUE (processor.GetStatusText().contains (expected)) << processor.GetStatusText();
}

// Regression: when the log could not be created nothing said so.
TEST_F (ProcessorTest, ALogThatCannotBeWrittenIsShownInTheSummary)
{
    home.WriteExampleConfiguration();
    WriteFile (home.Home() + "/.config/Marrowick", "a file where the log folder should be");

    QuilletAudioProcessor processor (quillet::test::Reporter());
    TakeMessageBoxes();
    EXPECT_FALSE (processor.IsLogWritable());
    EXPECT_TRUE (processor.GetStatusText().contains ("Log: cannot write " + processor.GetLogFile().getFullPathName()))
        << processor.GetStatusText();
}
