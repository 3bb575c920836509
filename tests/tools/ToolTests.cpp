// The tools run as a user runs them: as processes, with their exit status, output
// and what a real receiver got.

#include "common/HttpSink.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace quillet::test;

namespace
{
// A child process whose standard output and error go to files; started without
// a display, as on a server.
class Process
{
public:
    Process (std::vector<std::string> args, const std::string& outputFolder)
        : m_out (outputFolder + "/out-" + std::to_string (++s_count)),
          m_err (m_out + ".err")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind ("DISPLAY=", 0) != 0)
                environment.emplace_back (*e);

        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        m_started = posix_spawn (&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Process()
    {
        if (m_started && m_status < 0)
        {
            ::kill (m_pid, SIGKILL);
            Wait();
        }
    }

    /** Waits up to the timeout; the exit status, or -1 if it did not end. */
    int Wait (int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (m_started && m_status < 0)
        {
            int status = 0;

            if (::waitpid (m_pid, &status, WNOHANG) == m_pid)
                m_status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            else if (juce::Time::getMillisecondCounter() > end)
                break;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return m_status;
    }

    void Signal (int signal) { ::kill (m_pid, signal); }
    std::string Out() const { return juce::File (m_out).loadFileAsString().toStdString(); }
    std::string Err() const { return juce::File (m_err).loadFileAsString().toStdString(); }

private:
    static inline int s_count = 0;
    std::string m_out, m_err;
    pid_t m_pid = 0;
    bool m_started = false;
    int m_status = -1;
};

bool Contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

class ToolTest : public ::testing::Test
{
protected:
    // A DC.csv in its own folder naming the example files, posting to the URL.
    std::string WriteConfig (const std::string& service)
    {
        const auto folder = home.Home() + "/config";
        WriteFile (folder + "/MidiMap.csv", ExampleMidiMap());
        WriteFile (folder + "/Commands.csv", ExampleCommands());
        WriteFile (folder + "/DC.csv", "Service," + service + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
        return folder + "/DC.csv";
    }

    std::vector<std::string> Replay (std::vector<std::string> args)
    {
        args.insert (args.begin(), QUILLET_REPLAY);
        return args;
    }

    ScopedHome home;
};
} // namespace

TEST_F (ToolTest, TheExampleGoesEndToEndIntoARealReceiver)
{
    // Port 0: the receiver keeps the port the system gave it and names it.
    Process receiver ({ QUILLET_RECEIVER, "--port", "0" }, home.Home());
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return Contains (receiver.Out(), "listening"); })) << receiver.Err();
    const auto listening = receiver.Out();
    const auto port = std::stoi (listening.substr (listening.find ("127.0.0.1:") + 10));

    const auto config = WriteConfig ("http://127.0.0.1:" + std::to_string (port) + "/api/json");
    Process replay (Replay ({ "--config", config, "--bytes", "B0 14 7F", "--bytes", "B0 14 7F" }), home.Home());
    ASSERT_EQ (replay.Wait(), 0) << replay.Err();

    EXPECT_TRUE (Contains (replay.Out(), "block 0: {\"mix/chan/0/matrix/mute\":1} -> posted (HTTP 200)")) << replay.Out();
    EXPECT_TRUE (Contains (replay.Out(), "block 1: {\"mix/chan/0/matrix/mute\":0} -> posted (HTTP 200)")) << replay.Out();
    EXPECT_TRUE (Contains (replay.Out(), "messages: 2, blocks: 2, requests: 2, posted: 2, failed: 0")) << replay.Out();

    receiver.Signal (SIGTERM);
    EXPECT_EQ (receiver.Wait (5000), 0) << "SIGTERM ends the receiver";
    const auto received = receiver.Out();
    const auto first = received.find ("field json: {\"mix/chan/0/matrix/mute\":1}");
    const auto second = received.find ("field json: {\"mix/chan/0/matrix/mute\":0}");
    EXPECT_NE (first, std::string::npos) << received;
    EXPECT_NE (second, std::string::npos) << received;
    EXPECT_LT (first, second);
    EXPECT_TRUE (Contains (received, "POST /api/json  Content-Type: multipart/form-data; boundary=----WebKitFormBoundary"));

    // The log is the app's: the blocks' lines and the timer's line.
    const auto logs = home.LogFiles();
    ASSERT_EQ (logs.size(), 1u);
    const auto log = ReadLogMessages (logs[0]);
    EXPECT_EQ (std::count (log.begin(), log.end(), "Curl completed"), 2);
    EXPECT_NE (std::find (log.begin(), log.end(), "timerCallback - # messages: 2"), log.end());
}

TEST_F (ToolTest, ABlockPostsOnlyItsLastMessageAndADryRunPostsNothing)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));

    Process block (Replay ({ "--config", config, "--block", "B0 14 7F;90 3C 64;B0 07 40" }), home.Home());
    ASSERT_EQ (block.Wait(), 0) << block.Err();
    ASSERT_EQ (server.Requests().size(), 1u);
    EXPECT_TRUE (Contains (server.Requests()[0].body, "{\"mix/chan/0/matrix/fader\":0.073399}"));
    EXPECT_TRUE (Contains (block.Out(), "messages: 3, blocks: 1, requests: 1, posted: 1"));

    Process dry (Replay ({ "--config", config, "--dry-run", "--bytes", "B0 14 7F" }), home.Home());
    ASSERT_EQ (dry.Wait(), 0) << dry.Err();
    EXPECT_EQ (server.Requests().size(), 1u) << "a dry run posts nothing";
    EXPECT_TRUE (Contains (dry.Out(), "{\"mix/chan/0/matrix/mute\":1} -> dry run, not posted")) << dry.Out();

    // A Standard MIDI File, as fast as the posts allow.
    Process file (Replay ({ std::string (QUILLET_EXAMPLES_DIR) + "/demo.mid", "--fast", "--config", config }), home.Home());
    ASSERT_EQ (file.Wait(), 0) << file.Err();
    EXPECT_TRUE (Contains (file.Out(), "messages: 11, blocks: 11, requests: 8, posted: 8, failed: 0")) << file.Out();
    EXPECT_EQ (server.Requests().size(), 9u);
}

TEST_F (ToolTest, ARefusedRequestCountsAsFailedAndFailOnErrorTellsScripts)
{
    quillet::tools::HttpSink server;

    struct Case
    {
        std::string path;
        std::vector<std::string> extra;
        int status;
        const char* line;
        const char* summary;
    };

    const Case cases[] = {
        { "/status/404", {}, 0, "{\"mix/chan/0/matrix/mute\":1} -> failed (HTTP 404)", "posted: 0, failed: 1" },
        { "/status/404", { "--fail-on-error" }, 4, "-> failed (HTTP 404)", "posted: 0, failed: 1" },
        { "/api", { "--fail-on-error" }, 0, "-> posted (HTTP 200)", "posted: 1, failed: 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + (c.extra.empty() ? "" : " " + c.extra[0]));
        auto args = Replay ({ "--config", WriteConfig (server.Url (c.path)), "--bytes", "B0 14 7F" });
        args.insert (args.end(), c.extra.begin(), c.extra.end());
        Process replay (args, home.Home());
        EXPECT_EQ (replay.Wait(), c.status) << replay.Err();
        EXPECT_TRUE (Contains (replay.Out(), c.line)) << replay.Out();
        EXPECT_TRUE (Contains (replay.Out(), c.summary)) << replay.Out();
    }

    const auto logs = home.LogFiles();
    ASSERT_FALSE (logs.empty());
    const auto log = ReadLogMessages (logs.front());
    const auto completed = std::find (log.begin(), log.end(), "Curl completed");
    ASSERT_NE (completed, log.end());
    EXPECT_EQ (*(completed + 1), "HTTP status: 404") << "the status follows the transfer's line";
}

// Regression: replay printed a log path that did not exist and said nothing.
TEST_F (ToolTest, ReplayWarnsWhenTheLogCannotBeWritten)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));
    WriteFile (home.Home() + "/.config/Marrowick", "a file where the log folder should be");

    Process replay (Replay ({ "--config", config, "--bytes", "B0 14 7F" }), home.Home());
    EXPECT_EQ (replay.Wait(), 0) << "it ran";
    EXPECT_TRUE (Contains (replay.Err(), "quillet-replay: warning: Log: cannot write " + home.Home() + "/.config/Marrowick/Quillet")) << replay.Err();
    EXPECT_EQ (server.Requests().size(), 1u);
}

TEST_F (ToolTest, ReplayExitStatusesTellArgumentsFromConfigurationProblems)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));

    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char* stderrHolds;
    };

    const Case cases[] = {
        { {}, 2, "give either a MIDI file or --bytes/--block messages" },
        { { "--bytes", "zz" }, 2, "\"zz\" is not a MIDI message" },
        { { "--bytes", "14 7F" }, 2, "must start with a status byte" },
        { { "--bytes" }, 2, "--bytes needs a value" },
        { { "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { "--block-size", "0", "--bytes", "B0 14 7F" }, 2, "--block-size must be from 1 to 65536" },
        { { std::string (QUILLET_TEST_DATA_DIR) + "/not-midi.mid" }, 2, "cannot read the MIDI file" },
        { { home.Home() + "/missing.mid" }, 2, "cannot read the MIDI file" },
        { { "--config", home.Home() + "/none/DC.csv", "--bytes", "B0 14 7F" }, 3, "Device config file does not exist at: " },
        { { "--config", config, "--bytes", "B0 14 7F" }, 0, "" },
    };

    for (const auto& c : cases)
    {
        Process replay (Replay (c.args), home.Home());
        SCOPED_TRACE (juce::StringArray ([&] { juce::StringArray a; for (auto& s : c.args) a.add (s); return a; }()).joinIntoString (" ").toStdString());
        EXPECT_EQ (replay.Wait(), c.status);
        EXPECT_TRUE (Contains (replay.Err(), c.stderrHolds)) << replay.Err();
    }

    // A DC.csv the reader rejects ends construction: also status 3.
    WriteFile (home.Home() + "/config/DC.csv", "MapFile,MidiMap.csv\n");
    Process broken (Replay ({ "--config", config, "--bytes", "B0 14 7F" }), home.Home());
    EXPECT_EQ (broken.Wait(), 3);
    EXPECT_TRUE (Contains (broken.Err(), "Key not found: Service")) << broken.Err();
}

TEST_F (ToolTest, CheckReportsEveryProblemWithItsFileAndLine)
{
    struct Case
    {
        const char* name;
        std::string map;                  // empty: the example map
        std::string commands;             // empty: the example commands
        std::vector<std::string> reports; // relative to the config folder; empty: clean
    };

    const std::string header = "Channel,Type,Controller #,Value,Action,Param1,Param2\n";
    const std::string commandHeader = "Command,Request,Transform\n";
    const std::string boundary = "Boundary,<{}>,-\n";

    const Case cases[] = {
        { "the example", "", "", {} },
        { "a row one cell too wide", header + ";comment\n1,Controller,20,127,Mu,te,0,-\n", "", { "MidiMap.csv:3: All rows must contain the same number of columns 7. Row 1 does not.  (Note row number excludes commented rows)." } },
        { "a missing column", "Channel,Type,Controller #,Value,Action,Param1\n1,Controller,20,127,Mute,0\n", "", { "MidiMap.csv:1: Header not found: Param2" } },
        { "an action without a command", header + "1,Controller,20,127,Mutt,0,-\n1,Controller,21,-,_SetVarA,1,-\n", "", { "MidiMap.csv:2: the Action \"Mutt\" names no command" } },
        { "a shadowed row", header + "1,Controller,20,-,Mute,0,-\n1,Controller,20,127,Fader,0,-\n1,Controller,20,5,Fader,0,-\n", "", { "MidiMap.csv:3: this row never acts: the row at line 2 matches every message it matches", "MidiMap.csv:4: this row never acts: the row at line 2 matches every message it matches" } },
        { "bad steps", "", commandHeader + boundary + "Mute,{0},0=Negate;;0=Negate\nFader,{0},0=Fade\nFreq,{0},0=GetState(99)\nKnob,{0},0=MidiControllerValueTransform(1)\nFrequency,{0},0=Negate\n", { "Commands.csv:3: command Mute, step \"\": Command transform data is invalid", "Commands.csv:4: command Fader, step \"0=Fade\": unknown step name \"Fade\" (it would blank its item)", "Commands.csv:5: command Freq, step \"0=GetState(99)\": the state index is not a number from 0 to 98", "Commands.csv:6: command Knob, step \"0=MidiControllerValueTransform(1)\": needs 2 or 5 numbers, found 1" } },
        { "format texts {fmt} refuses", "", commandHeader + "Boundary,{1},-\nMute,{{\"m\":{3}}},2=GetState(0)\nFader,{0:99999},0=Negate\nFrequency,{0},0=Negate\n", { "Commands.csv:2: the Boundary text is refused by {fmt}: argument not found", "Commands.csv:3: command Mute: the Request text is refused by {fmt} with 3 items: argument not found", "Commands.csv:4: command Fader: the Request text is refused by {fmt} with 2 items: width or precision above 4096 in a format field" } },
        { "no Boundary row", "", commandHeader + "Mute,{0},0=Negate\nFader,{0},0=Negate\nFrequency,{0},0=Negate\n", { "Commands.csv: Now row found with a value of Boundary in column named: Command" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto config = WriteConfig ("http://127.0.0.1:9/api");
        const auto folder = home.Home() + "/config/";

        if (! c.map.empty())
            WriteFile (folder + "MidiMap.csv", c.map);

        if (! c.commands.empty())
            WriteFile (folder + "Commands.csv", c.commands);

        Process check ({ QUILLET_CHECK, "--config", config }, home.Home());
        const auto status = check.Wait();
        const auto out = check.Out();

        EXPECT_EQ (status, c.reports.empty() ? 0 : 1) << out;

        for (const auto& report : c.reports)
            EXPECT_TRUE (Contains (out, folder + report)) << "missing: " << report << "\n"
                                                          << out;

        std::size_t lines = 0;
        for (const auto ch : out)
            lines += ch == '\n' ? 1 : 0;
        EXPECT_EQ (lines, c.reports.size() + 1) << "one line per problem and the closing line\n"
                                                << out;
    }

    // A service the posting path refuses to use.
    const auto gopher = WriteConfig ("gopher://user:pw@127.0.0.1:25/_x");
    Process scheme ({ QUILLET_CHECK, "--config", gopher }, home.Home());
    EXPECT_EQ (scheme.Wait(), 1);
    EXPECT_TRUE (Contains (scheme.Out(), gopher + ":1: the Service URL gopher://user:***@127.0.0.1:25/_x uses \"gopher\": only http,https are sent")) << scheme.Out();

    // Regression: a folder or a pipe where a file should be aborted the checker
    // (status 134) or hung it.
    const auto pipeConfig = WriteConfig ("http://127.0.0.1:9/api");
    ::unlink ((home.Home() + "/config/MidiMap.csv").c_str());
    ASSERT_EQ (::mkfifo ((home.Home() + "/config/MidiMap.csv").c_str(), 0600), 0);
    Process pipe ({ QUILLET_CHECK, "--config", pipeConfig }, home.Home());
    EXPECT_EQ (pipe.Wait (20000), 1);
    EXPECT_TRUE (Contains (pipe.Out(), pipeConfig + ":2: Map file is not a regular file (a pipe or a device): " + home.Home() + "/config/MidiMap.csv")) << pipe.Out();

    juce::File (home.Home() + "/folder/DC.csv").createDirectory();
    Process folder ({ QUILLET_CHECK, "--config", home.Home() + "/folder/DC.csv" }, home.Home());
    EXPECT_EQ (folder.Wait (20000), 1);
    EXPECT_TRUE (Contains (folder.Out(), "Device config file is a folder, not a file: " + home.Home() + "/folder/DC.csv")) << folder.Out();

    Process missing ({ QUILLET_CHECK, "--config", home.Home() + "/nowhere/DC.csv" }, home.Home());
    EXPECT_EQ (missing.Wait(), 1);
    EXPECT_TRUE (Contains (missing.Out(), "Device config file does not exist at: ")) << missing.Out();
}
