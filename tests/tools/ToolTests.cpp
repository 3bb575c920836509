// The tools run as a user runs them: as processes, with their exit status, output
// and what a real receiver got.

#include "common/HttpSink.h"
#include "helpers/ChildProcess.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace quillet::test;

namespace
{
// An empty part always counts as found, which cases expecting "" rely on.
bool Contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

class ToolTest : public ::testing::Test
{
protected:
    // A DC.csv in its own folder naming the example files, posting to the URL.
    std::string WriteConfig (const std::string& service)
    {
        // Every call writes the same folder, so a later call overwrites an earlier one's files.
        // Tests rely on that to restore the files, or rewrite one afterwards to spoil it.
        const auto folder = home.Home() + "/config";
        WriteFile (folder + "/MidiMap.csv", ExampleMidiMap());
        WriteFile (folder + "/Commands.csv", ExampleCommands());
        WriteFile (folder + "/DC.csv", "Service," + service + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
        return folder + "/DC.csv";
    }

    std::vector<std::string> Replay (std::vector<std::string> args)
    {
        // The built replay binary goes first, as the program Process runs.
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
    // The port is read only once the listening line has appeared.
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return Contains (receiver.Out(), "listening"); })) << receiver.Err();
    const auto listening = receiver.Out();
    const auto port = std::stoi (listening.substr (listening.find ("127.0.0.1:") + 10));

    const auto config = WriteConfig ("http://127.0.0.1:" + std::to_string (port) + "/api/json");
    Process replay (Replay ({ "--config", config, "--bytes", "B0 14 7F", "--bytes", "B0 14 7F" }), home.Home());
    ASSERT_EQ (replay.Wait(), 0) << replay.Err();

    // The same message was sent twice, and these lines show it gives mute 1 and then mute 0.
    EXPECT_TRUE (Contains (replay.Out(), "block 0: {\"mix/chan/0/matrix/mute\":1} -> posted (HTTP 200)")) << replay.Out();
    EXPECT_TRUE (Contains (replay.Out(), "block 1: {\"mix/chan/0/matrix/mute\":0} -> posted (HTTP 200)")) << replay.Out();
    EXPECT_TRUE (Contains (replay.Out(), "messages: 2, blocks: 2, requests: 2, posted: 2, failed: 0")) << replay.Out();

    receiver.Signal (SIGTERM);
    // Exit status 0 shows that SIGTERM ends the receiver normally rather than by the signal.
    EXPECT_EQ (receiver.Wait (5000), 0) << "SIGTERM ends the receiver";
    const auto received = receiver.Out();
    const auto first = received.find ("field json: {\"mix/chan/0/matrix/mute\":1}");
    const auto second = received.find ("field json: {\"mix/chan/0/matrix/mute\":0}");
    EXPECT_NE (first, std::string::npos) << received;
    EXPECT_NE (second, std::string::npos) << received;
    // The receiver prints requests in the order they arrived, so the first post must come before
    // the second.
    EXPECT_LT (first, second);
    EXPECT_TRUE (Contains (received, "POST /api/json  Content-Type: multipart/form-data; boundary=----WebKitFormBoundary"));
    EXPECT_TRUE (Contains (received, "field json: {\"mix/chan/0/matrix/mute\":1}\n  answer: 200 OK\n")) << "and the status it answered";

    // The log is the app's: the blocks' lines and the timer's line.
    const auto logs = home.LogFiles();
    ASSERT_EQ (logs.size(), 1u);
    const auto log = ReadLogMessages (logs[0]);
    // One "Curl completed" line for each request posted.
    EXPECT_EQ (std::count (log.begin(), log.end(), "Curl completed"), 2);
    EXPECT_NE (std::find (log.begin(), log.end(), "timerCallback - # messages: 2"), log.end());
}

// The JSON example as it ships, pointed at the receiver: the tools show each
// request's method and URL, and no tool shows the token.
TEST_F (ToolTest, TheJsonExampleGoesEndToEndAndNoToolShowsItsToken)
{
    Process receiver ({ QUILLET_RECEIVER, "--port", "0" }, home.Home());
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return Contains (receiver.Out(), "listening"); })) << receiver.Err();
    const auto listening = receiver.Out();
    const auto port = std::to_string (std::stoi (listening.substr (listening.find ("127.0.0.1:") + 10)));

    const auto folder = home.Home() + "/json-rest";
    const juce::File examples (juce::String (QUILLET_EXAMPLES_DIR) + "/json-rest");
    ASSERT_TRUE (examples.copyDirectoryTo (juce::File (folder)));
    // The example's address is pointed at the receiver, and its placeholder token is replaced by a
    // distinctive one, so any output holding it can be found below.
    auto dc = juce::File (folder + "/DC.csv").loadFileAsString().replace ("127.0.0.1:8080", "127.0.0.1:" + port).replace ("change-me", "t0ken-s3cret");
    ASSERT_TRUE (juce::File (folder + "/DC.csv").replaceWithText (dc));

    Process check ({ QUILLET_CHECK, "--config", folder + "/DC.csv", "--format", "json" }, home.Home());
    EXPECT_EQ (check.Wait(), 0) << check.Out();

    Process replay (Replay ({ "--config", folder + "/DC.csv", "--bytes", "B0 14 7F", "--bytes", "B0 4A 40" }), home.Home());
    ASSERT_EQ (replay.Wait(), 0) << replay.Err();
    const auto url = "http://127.0.0.1:" + port;
    EXPECT_TRUE (Contains (replay.Out(), "block 0: PUT " + url + "/api/lights/1/state { \"on\": 1, \"transitiontime\": 4 } -> posted (HTTP 200)")) << replay.Out();
    EXPECT_TRUE (Contains (replay.Out(), "block 1: PATCH " + url + "/api/lights/2/state { \"bri\": 128.000000, \"transitiontime\": 2 } -> posted (HTTP 200)")) << replay.Out();

    receiver.Signal (SIGTERM);
    EXPECT_EQ (receiver.Wait (5000), 0);
    const auto received = receiver.Out();
    // The receiver shows the authorization header as *** instead of its value.
    EXPECT_TRUE (Contains (received, "PUT /api/lights/1/state  Content-Type: application/json\n  header authorization: ***\n  body: {\n  \"on\": 1,")) << received;
    EXPECT_TRUE (Contains (received, "PATCH /api/lights/2/state  Content-Type: application/json\n")) << received;

    // Every stream of every tool, and below each log file, is searched for the token.
    for (const auto& output : { check.Out(), check.Err(), replay.Out(), replay.Err(), received })
        EXPECT_FALSE (Contains (output, "t0ken-s3cret")) << output;

    EXPECT_FALSE (home.LogFiles().empty());
    for (const auto& log : home.LogFiles())
        EXPECT_EQ (log.loadFileAsString().indexOf ("t0ken-s3cret"), -1);
}

TEST_F (ToolTest, ABlockPostsOnlyItsLastMessageAndADryRunPostsNothing)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));

    Process block (Replay ({ "--config", config, "--block", "B0 14 7F;90 3C 64;B0 07 40" }), home.Home());
    ASSERT_EQ (block.Wait(), 0) << block.Err();
    // One request although the block holds three messages, and the expected body is the one the
    // last message makes.
    ASSERT_EQ (server.Requests().size(), 1u);
    EXPECT_TRUE (Contains (server.Requests()[0].body, "{\"mix/chan/0/matrix/fader\":0.073399}"));
    EXPECT_TRUE (Contains (block.Out(), "messages: 3, blocks: 1, requests: 1, posted: 1, failed: 0, not last in their block: 2, no map row: 0, mapped, no request: 0\n"))
        << block.Out();

    Process dry (Replay ({ "--config", config, "--dry-run", "--bytes", "B0 14 7F" }), home.Home());
    ASSERT_EQ (dry.Wait(), 0) << dry.Err();
    // Still one, because the count includes the block run above.
    EXPECT_EQ (server.Requests().size(), 1u) << "a dry run posts nothing";
    EXPECT_TRUE (Contains (dry.Out(), "{\"mix/chan/0/matrix/mute\":1} -> dry run, not posted")) << dry.Out();

    // A Standard MIDI File, as fast as the posts allow.
    Process file (Replay ({ std::string (QUILLET_EXAMPLES_DIR) + "/demo.mid", "--fast", "--config", config }), home.Home());
    ASSERT_EQ (file.Wait(), 0) << file.Err();
    EXPECT_TRUE (Contains (file.Out(), "messages: 11, blocks: 11, requests: 8, posted: 8, failed: 0, not last in their block: 0, no map row: 3, mapped, no request: 0\n"))
        << "every message accounted for: " << file.Out();
    // 9 is the block's 1, the dry run's 0 and the file's 8. Three of the file's 11 messages have
    // no map row, so they make no request.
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

    // Without --fail-on-error a refused request still exits 0. With it the status is 4, and a
    // successful post stays 0.
    const Case cases[] = {
        { "/status/404", {}, 0, "{\"mix/chan/0/matrix/mute\":1} -> failed (HTTP 404)", "posted: 0, failed: 1" },
        { "/status/404", { "--fail-on-error" }, 4, "-> failed (HTTP 404)", "posted: 0, failed: 1" },
        { "/api", { "--fail-on-error" }, 0, "-> posted (HTTP 200)", "posted: 1, failed: 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + (c.extra.empty() ? "" : " " + c.extra[0]));
        // Each case rewrites the config folder with its own Service URL.
        auto args = Replay ({ "--config", WriteConfig (server.Url (c.path)), "--bytes", "B0 14 7F" });
        args.insert (args.end(), c.extra.begin(), c.extra.end());
        Process replay (args, home.Home());
        EXPECT_EQ (replay.Wait(), c.status) << replay.Err();
        EXPECT_TRUE (Contains (replay.Out(), c.line)) << replay.Out();
        EXPECT_TRUE (Contains (replay.Out(), c.summary)) << replay.Out();
    }

    const auto logs = home.LogFiles();
    ASSERT_FALSE (logs.empty());
    // The first case's request got a 404, so its "Curl completed" is the first in the log and the
    // line after it is that status.
    const auto log = ReadLogMessages (logs.front());
    const auto completed = std::find (log.begin(), log.end(), "Curl completed");
    ASSERT_NE (completed, log.end());
    EXPECT_EQ (*(completed + 1), "HTTP status: 404") << "the status follows the transfer's line";
}

// Regression: only requests were printed; a message that made none vanished.
TEST_F (ToolTest, ReplayVerboseSaysWhatBecameOfEveryMessageWithItsTime)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));
    // An extra map row naming a command that does not exist. The expected lines show B0 16 01
    // matching it, which gives the "no request" outcome.
    WriteFile (home.Home() + "/config/MidiMap.csv", ExampleMidiMap() + "1,Controller,22,-,NoSuchCommand,0,-\n");

    // A sample rate of 1000 with blocks of 100 samples makes each block 0.1 s long, which gives
    // the times below.
    Process replay (Replay ({ "--config", config, "--verbose", "--block", "B0 07 00;90 3C 64;B0 14 7F", "--bytes", "B0 63 01", "--bytes", "B0 16 01",
                              "--sample-rate", "1000", "--block-size", "100" }),
                    home.Home());
    ASSERT_EQ (replay.Wait(), 0) << replay.Err();

    // Block n starts at n * 100 / 1000 s; the messages of a block sit one sample apart.
    const char* const lines[] = {
        "0.000 s B0 07 00: not last in its block\n",
        "0.001 s 90 3C 64: not last in its block\n",
        "0.002 s B0 14 7F: {\"mix/chan/0/matrix/mute\":1} -> posted (HTTP 200)\n",
        "0.100 s B0 63 01: no map row\n",
        "0.200 s B0 16 01: map row NoSuchCommand, no request\n",
        "messages: 5, blocks: 3, requests: 1, posted: 1, failed: 0, not last in their block: 2, no map row: 1, mapped, no request: 1\n",
    };

    // Each search starts where the previous line was found, so the lines must appear in this
    // order. A missing line leaves the position unchanged, so the lines after it are still
    // checked.
    std::size_t at = 0;

    for (const auto* line : lines)
    {
        const auto found = replay.Out().find (line, at);
        EXPECT_NE (found, std::string::npos) << line << " in order, in\n"
                                             << replay.Out();
        at = found == std::string::npos ? at : found;
    }

    // In verbose mode the outcome is on the message's own line, and no separate block line repeats
    // it.
    EXPECT_FALSE (Contains (replay.Out(), "block 0: ")) << "the block's line says the request once";
}

// Regression: replay printed a log path that did not exist and said nothing.
TEST_F (ToolTest, ReplayWarnsWhenTheLogCannotBeWritten)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));
    // A regular file stands where the log's folder would go, so that folder cannot be made.
    WriteFile (home.Home() + "/.config/Marrowick", "a file where the log folder should be");

    Process replay (Replay ({ "--config", config, "--bytes", "B0 14 7F" }), home.Home());
    // A log that cannot be written is only a warning: the run still exits 0 and posts.
    EXPECT_EQ (replay.Wait(), 0) << "it ran";
    EXPECT_TRUE (Contains (replay.Err(), "quillet-replay: warning: Log: cannot write " + home.Home() + "/.config/Marrowick/Quillet")) << replay.Err();
    EXPECT_EQ (server.Requests().size(), 1u);
}

// Regression: on a full disk the log stopped mid-line and replay said nothing. A
// file size limit makes every write past it fail as a full disk does.
TEST_F (ToolTest, ReplayWarnsOnceWhenWritingTheLogFailedOnTheWay)
{
    quillet::tools::HttpSink server;
    // The shell ignores SIGXFSZ, so a write past the limit fails with an error instead of ending
    // the process. It then caps the file size with ulimit -f 64 and execs replay, which sh -c
    // receives as $0, with the words after it as "$@".
    std::vector<std::string> args { "/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", QUILLET_REPLAY,
                                    "--config", WriteConfig (server.Url ("/api")) };

    // 150 messages make enough log for the writes to pass the limit, and every one must still be
    // posted.
    for (int i = 0; i < 150; ++i)
        args.insert (args.end(), { "--bytes", "B0 14 7F" });

    Process replay (args, home.Home());
    EXPECT_EQ (replay.Wait(), 0) << replay.Err();
    EXPECT_EQ (server.Requests().size(), 150u) << "posting goes on";

    const auto err = replay.Err();
    // The warning names the newest log file and, in parentheses, how many writes failed.
    const auto warning = err.find ("quillet-replay: warning: Log: cannot write " + home.LogFiles().back().getFullPathName().toStdString() + " (");
    EXPECT_NE (warning, std::string::npos) << err;
    EXPECT_NE (err.find (" writes failed)\n", warning), std::string::npos) << err;
    // No second warning follows, however many writes failed.
    EXPECT_EQ (err.find ("quillet-replay: warning", warning + 1), std::string::npos) << "once, not per line";
}

// Regression: replay added note-offs the file does not hold (JUCE makes them by
// default), and played damaged files in part, or said only "cannot read".
TEST_F (ToolTest, ReplayPlaysAFileAsItIsAndRefusesADamagedOneWithItsReason)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));

    // Two note-ons, no note-off; then the same with a time division of 0.
    const auto file = [&] (int division) {
        // The division argument becomes the header's last byte, so file (0) and file (96) differ
        // in that byte alone.
        const std::uint8_t bytes[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, (std::uint8_t) division,
                                       'M', 'T', 'r', 'k', 0, 0, 0, 11, 0x00, 0x90, 0x3C, 0x64, 0x10, 0x3E, 0x64, 0x00, 0xFF, 0x2F, 0x00 };
        const auto path = home.Home() + "/notes" + std::to_string (division) + ".mid";
        juce::File (path).replaceWithData (bytes, sizeof (bytes));
        return path;
    };

    Process good (Replay ({ file (96), "--fast", "--config", config }), home.Home());
    ASSERT_EQ (good.Wait(), 0) << good.Err();
    // Two messages and no requests: replay adds no note-off of its own.
    EXPECT_TRUE (Contains (good.Out(), "messages: 2, blocks: 2, requests: 0")) << good.Out();

    const auto damaged = file (0);
    Process bad (Replay ({ damaged, "--fast", "--config", config }), home.Home());
    // A damaged file is refused with status 2 and its reason, and nothing is played.
    EXPECT_EQ (bad.Wait(), 2);
    EXPECT_TRUE (Contains (bad.Err(), "quillet-replay: cannot read the MIDI file " + damaged + ": its time division is 0 ticks per quarter note\n")) << bad.Err();
}

// Regression: quillet-screenshot rewrote the DC.csv of whoever ran it (its Service
// pointed at the tool's own server), so the user's window then posted nowhere.
TEST_F (ToolTest, TheScreenshotToolNeverTouchesTheUsersConfiguration)
{
    const auto config = WriteConfig ("http://my-mixer.local/api");
    // A DC.csv in the user's configuration folder with a Service of its own. The tool must leave
    // its text exactly as it was.
    WriteFile (home.ConfigFolder() + "/DC.csv", juce::File (config).loadFileAsString().toStdString());
    const auto before = juce::File (home.ConfigFolder() + "/DC.csv").loadFileAsString();
    const auto picture = home.Home() + "/shot.png";

    // Its window needs the display; JUCE's X libraries keep allocations of their own.
    Process::Options options;
    options.withDisplay = true;
    // The leak check is switched off for this process only.
    options.environment = { "ASAN_OPTIONS=detect_leaks=0" };
    Process screenshot ({ QUILLET_SCREENSHOT, picture, "--examples", QUILLET_EXAMPLES_DIR }, home.Home(), options);
    ASSERT_EQ (screenshot.Wait(), 0) << screenshot.Err();

    EXPECT_TRUE (juce::File (picture).existsAsFile());
    // Compared as text with the copy read before the run.
    EXPECT_EQ (juce::File (home.ConfigFolder() + "/DC.csv").loadFileAsString(), before);
    EXPECT_TRUE (home.LogFiles().empty()) << "nor writes a log into the user's folders";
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

    // 2 marks bad arguments or a MIDI file replay cannot read, 3 a configuration it cannot load,
    // and 0 a run that worked. The empty expected text in the last case matches any stderr.
    const Case cases[] = {
        { {}, 2, "give either a MIDI file or --bytes/--block messages" },
        { { std::string (QUILLET_TEST_DATA_DIR) + "/not-midi.mid" }, 2, "cannot read the MIDI file" },
        { { home.Home() + "/missing.mid" }, 2, "cannot read the MIDI file" },
        { { "--config", home.Home() + "/none/DC.csv", "--bytes", "B0 14 7F" }, 3, "Device config file does not exist at: " },
        { { "--config", config, "--bytes", "B0 14 7F" }, 0, "" },
    };

    for (const auto& c : cases)
    {
        Process replay (Replay (c.args), home.Home());
        // Traces the case's arguments joined with spaces.
        SCOPED_TRACE (juce::StringArray ([&] { juce::StringArray a; for (auto& s : c.args) a.add (s); return a; }()).joinIntoString (" ").toStdString());
        EXPECT_EQ (replay.Wait(), c.status);
        EXPECT_TRUE (Contains (replay.Err(), c.stderrHolds)) << replay.Err();
    }

    // A DC.csv the reader rejects ends construction: also status 3.
    WriteFile (home.Home() + "/config/DC.csv", "MapFile,MidiMap.csv\n");
    // config still names the DC.csv that was just rewritten without the Service row the reader
    // requires.
    Process broken (Replay ({ "--config", config, "--bytes", "B0 14 7F" }), home.Home());
    EXPECT_EQ (broken.Wait(), 3);
    EXPECT_TRUE (Contains (broken.Err(), "Key not found: Service")) << broken.Err();
}

// Regression: numbers with junk after them, fractions and empty paths were
// accepted (the junk ignored, the empty path read as the default DC.csv).
TEST_F (ToolTest, EveryToolReadsItsArgumentsStrictly)
{
    struct Case
    {
        std::vector<std::string> args; // the tool first
        int status;
        std::string stdoutHolds, stderrHolds;
    };

    const std::string replay = QUILLET_REPLAY, check = QUILLET_CHECK, receiver = QUILLET_RECEIVER;
    // All three tools print this same version text.
    const std::string version = "1.0.0 (10030)";

    const Case cases[] = {
        { { replay, "--sample-rate", "48000x", "--bytes", "B0 14 7F" }, 2, "", "--sample-rate must be a whole number from 1000 to 768000, not \"48000x\"" },
        { { replay, "--sample-rate", "44100.9", "--bytes", "B0 14 7F" }, 2, "", "--sample-rate must be a whole number from 1000 to 768000, not \"44100.9\"" },
        { { replay, "--sample-rate", "999", "--bytes", "B0 14 7F" }, 2, "", "--sample-rate must be a whole number from 1000 to 768000, not \"999\"" },
        { { replay, "--block-size", "512x", "--bytes", "B0 14 7F" }, 2, "", "--block-size must be a whole number from 1 to 65536, not \"512x\"" },
        { { replay, "--block-size", "0", "--bytes", "B0 14 7F" }, 2, "", "--block-size must be a whole number from 1 to 65536, not \"0\"" },
        { { replay, "--config", "", "--bytes", "B0 14 7F" }, 2, "", "--config needs a path, not an empty text" },
        { { replay, "--bytes" }, 2, "", "--bytes needs a value" },
        { { replay, "" }, 2, "", "an empty text is not a MIDI file" },
        { { replay, "--frobnicate" }, 2, "", "unknown option --frobnicate" },
        { { replay, "--help" }, 0, "usage: quillet-replay", "" },
        { { replay, "--version" }, 0, "quillet-replay " + version, "" },
        { { check, "--config", "" }, 2, "", "--config needs a path, not an empty text" },
        { { check, "--config" }, 2, "", "--config needs a value" },
        { { check, "--format", "xml" }, 2, "", "--format must be text or json, not \"xml\"" },
        { { check, "extra" }, 2, "", "unknown argument \"extra\"" },
        { { check, "--help" }, 0, "usage: quillet-check", "" },
        { { check, "--version" }, 0, "quillet-check " + version, "" },
        { { receiver, "--port", "80x" }, 2, "", "--port must be a whole number from 0 to 65535, not \"80x\"" },
        { { receiver, "--port", "8080.5" }, 2, "", "--port must be a whole number from 0 to 65535, not \"8080.5\"" },
        { { receiver, "--port", "65536" }, 2, "", "--port must be a whole number from 0 to 65535, not \"65536\"" },
        { { receiver, "--port", "-1" }, 2, "", "--port must be a whole number from 0 to 65535, not \"-1\"" },
        { { receiver, "--port", " 80" }, 2, "", "--port must be a whole number from 0 to 65535, not \" 80\"" },
        { { receiver, "--port", "0", "--status", "99" }, 2, "", "--status must be a whole number from 200 to 599, not \"99\"" },
        { { receiver, "--port", "0", "--delay", "1s" }, 2, "", "--delay must be a whole number from 0 to 600000, not \"1s\"" },
        { { receiver, "--port", "0", "--max-body", "0" }, 2, "", "--max-body must be a whole number from 1 to 1073741824, not \"0\"" },
        { { receiver, "--help" }, 0, "usage: quillet-receiver", "" },
        { { receiver, "--version" }, 0, "quillet-receiver " + version, "" },
    };

    for (const auto& c : cases)
    {
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "] ";
        SCOPED_TRACE (shown);

        Process tool (c.args, home.Home());
        EXPECT_EQ (tool.Wait(), c.status);
        EXPECT_TRUE (Contains (tool.Out(), c.stdoutHolds)) << tool.Out();
        EXPECT_TRUE (Contains (tool.Err(), c.stderrHolds)) << tool.Err();

        // Every case that exits 2 must also print the usage.
        if (c.status == 2)
        {
            EXPECT_TRUE (Contains (tool.Err(), "usage: ")) << "a usage error shows the usage";
        }
    }
}

// Regression: "B0 07 4" was read as 04, a data byte of 80 posted a value of 128,
// extra bytes were dropped, and an empty block ran.
TEST_F (ToolTest, ReplayRefusesMidiTextThatIsNotExactlyOneMessage)
{
    // Each case is refused before anything is played, so nothing ever posts to this address.
    const auto config = WriteConfig ("http://127.0.0.1:9/api");

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { { "--bytes", "B0 07 4" }, "\"B0 07 4\" is not a MIDI message: \"4\" is not a byte in two hex digits" },
        { { "--bytes", "B0 07 80" }, "\"B0 07 80\" is not a MIDI message: byte 3 (80) is above 7F, so it is not a data byte" },
        { { "--bytes", "B0 07 40 07 41" }, "\"B0 07 40 07 41\" is not a MIDI message: status B0 takes 3 bytes, not 5" },
        { { "--bytes", "" }, "\"\" is not a MIDI message: it holds no bytes" },
        { { "--block", "" }, "\"\" is not a block: it holds no messages" },
        { { "--block", "B0 14 7F;;B0 07 40" }, "\"\" is not a MIDI message: it holds no bytes" },
    };

    for (const auto& [args, error] : cases)
    {
        // args[1] is the message text given to --bytes or --block.
        SCOPED_TRACE (args[1]);
        auto all = Replay (args);
        all.insert (all.end(), { "--config", config });
        Process replay (all, home.Home());
        EXPECT_EQ (replay.Wait(), 2);
        EXPECT_TRUE (Contains (replay.Err(), "quillet-replay: " + error)) << replay.Err();
        EXPECT_FALSE (Contains (replay.Out(), "block 0")) << "nothing was played";
    }
}

TEST_F (ToolTest, CheckExitsByErrorsAndSpeaksTextOrJson)
{
    const auto config = WriteConfig ("http://127.0.0.1:9/api");
    const auto folder = home.Home() + "/config/";

    // Clean.
    Process clean ({ QUILLET_CHECK, "--config", config }, home.Home());
    EXPECT_EQ (clean.Wait(), 0);
    EXPECT_EQ (clean.Out(), "OK: " + config + " and the files it names have no problems.\n");

    // A warning only: still 0.
    WriteFile (folder + "MidiMap.csv", ExampleMidiMap() + "1,Controller,20,127,Fader,0,-\n");
    Process warned ({ QUILLET_CHECK, "--config", config }, home.Home());
    EXPECT_EQ (warned.Wait(), 0);
    EXPECT_EQ (warned.Out(), folder + "MidiMap.csv:7: warning: this row never acts: the row at line 4 matches every message it matches\nOK: no errors, 1 warning.\n");

    // An error and a warning: 1, as text and as JSON.
    WriteFile (folder + "Commands.csv", ExampleCommands() + "Knob,{{\"k\":{0}}},2=Negate\n");
    // The appended command's step is an error, and an unused command adds a second warning, so the
    // status is 1.
    Process failed ({ QUILLET_CHECK, "--config", config }, home.Home());
    EXPECT_EQ (failed.Wait(), 1);
    EXPECT_TRUE (Contains (failed.Out(), "1 error, 2 warnings.\n")) << failed.Out();

    Process json ({ QUILLET_CHECK, "--config", config, "--format", "json" }, home.Home());
    EXPECT_EQ (json.Wait(), 1);
    const auto parsed = juce::JSON::parse (json.Out());
    ASSERT_TRUE (parsed.isArray()) << json.Out();
    // The findings come as an array of objects with file, line, severity and message. Here the
    // warning about Knob comes first and the error second.
    ASSERT_EQ (parsed.size(), 3);

    const auto& error = parsed[1];
    EXPECT_EQ (error["file"].toString().toStdString(), folder + "Commands.csv");
    EXPECT_EQ ((int) error["line"], 8);
    EXPECT_EQ (error["severity"].toString(), "error");
    EXPECT_EQ (error["message"].toString().toStdString(), "command Knob, step \"2=Negate\": reads item 2, but there are only 2 items at this step");
    EXPECT_EQ (parsed[0]["severity"].toString(), "warning");
    EXPECT_EQ (parsed[0]["message"].toString(), "command Knob is not used by any map row");

    // Regression: bytes of a cell that are not UTF-8 went into the output as they
    // were, which then did not parse. A strict parser reads it now.
    WriteFile (folder + "MidiMap.csv", ExampleMidiMap() + "1,Controller,21,-,Mu\xFFte\xC3,0,-\n");
    // \xFF and the lone trailing \xC3 are not valid UTF-8.
    Process latin ({ QUILLET_CHECK, "--config", config, "--format", "json" }, home.Home());
    EXPECT_EQ (latin.Wait(), 1);
    // With false as the third argument, nlohmann returns a discarded value instead of throwing on
    // bad JSON.
    const auto strict = nlohmann::json::parse (latin.Out(), nullptr, false);
    ASSERT_FALSE (strict.is_discarded()) << latin.Out();
    // Each invalid byte comes out as U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ (strict.back()["message"], "the Action \"Mu\xEF\xBF\xBDte\xEF\xBF\xBD\" names no command, so this row sends nothing");

    // Nothing to report is an empty array.
    const auto cleanConfig = WriteConfig ("http://127.0.0.1:9/api");
    Process empty ({ QUILLET_CHECK, "--config", cleanConfig, "--format", "json" }, home.Home());
    EXPECT_EQ (empty.Wait(), 0);
    EXPECT_EQ (empty.Out(), "[]\n");
}

// Regression: a folder where a file should be aborted the checker (status 134),
// /dev/zero ran it out of memory and a named pipe hung it.
TEST_F (ToolTest, CheckNamesEveryFileItCannotUseAndNeverAborts)
{
    struct Case
    {
        const char* name;
        std::function<std::string()> arrange; // returns the DC.csv path to check
        std::string finding;
    };

    const auto folder = home.Home() + "/config/";
    // Writes a fresh config, removes one of its files and lets make put something else at that
    // path. It returns DC.csv's path.
    const auto replaceWith = [this] (const std::string& file, const std::function<void (const std::string&)>& make) {
        const auto config = WriteConfig ("http://127.0.0.1:9/api");
        const auto path = home.Home() + "/config/" + file;
        ::unlink (path.c_str());
        make (path);
        return config;
    };
    const auto folderAt = [] (const std::string& path) { juce::File (path).createDirectory(); };
    // A named pipe: opening it to read blocks until a writer appears.
    const auto pipeAt = [] (const std::string& path) { ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); };
    // A symlink to /dev/zero, which reads without end.
    const auto devZeroAt = [] (const std::string& path) { ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0); };

    // The ":2" and ":3" in the findings are the DC.csv lines naming the map and command files.
    const Case cases[] = {
        { "DC.csv a folder", [&] { return replaceWith ("DC.csv", folderAt); }, folder + "DC.csv: Device config file is a folder, not a file: " + folder + "DC.csv" },
        { "the map a folder", [&] { return replaceWith ("MidiMap.csv", folderAt); }, folder + "DC.csv:2: Map file is a folder, not a file: " + folder + "MidiMap.csv" },
        { "the commands a folder", [&] { return replaceWith ("Commands.csv", folderAt); }, folder + "DC.csv:3: Command file is a folder, not a file: " + folder + "Commands.csv" },
        { "DC.csv /dev/zero", [&] { return std::string ("/dev/zero"); }, "/dev/zero: Device config file is not a regular file (a pipe or a device): /dev/zero" },
        { "the map /dev/zero", [&] { return replaceWith ("MidiMap.csv", devZeroAt); }, folder + "DC.csv:2: Map file is not a regular file (a pipe or a device): " + folder + "MidiMap.csv" },
        { "DC.csv a pipe", [&] { return replaceWith ("DC.csv", pipeAt); }, folder + "DC.csv: Device config file is not a regular file (a pipe or a device): " + folder + "DC.csv" },
        { "the map a pipe", [&] { return replaceWith ("MidiMap.csv", pipeAt); }, folder + "DC.csv:2: Map file is not a regular file (a pipe or a device): " + folder + "MidiMap.csv" },
        { "the commands a pipe", [&] { return replaceWith ("Commands.csv", pipeAt); }, folder + "DC.csv:3: Command file is not a regular file (a pipe or a device): " + folder + "Commands.csv" },
        { "DC.csv missing", [&] { return home.Home() + "/nowhere/DC.csv"; }, home.Home() + "/nowhere/DC.csv: Device config file does not exist at: " + home.Home() + "/nowhere/DC.csv" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleting the folder first clears the folder, pipe or link a previous case left.
        juce::File (folder).deleteRecursively();
        const auto config = c.arrange();
        Process check ({ QUILLET_CHECK, "--config", config }, home.Home());
        // The 20-second limit catches a hang, because a checker still running gives -1, not 1.
        EXPECT_EQ (check.Wait (20000), 1);
        EXPECT_TRUE (Contains (check.Out(), c.finding + "\n")) << check.Out() << check.Err();
    }
}

namespace
{
// Sends the raw bytes on a new loopback connection and returns the reply's status
// line ("HTTP/1.1 200 OK"), or empty text when the server closed without one.
std::string StatusLineFor (int port, const std::string& request)
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) port);
    // A 20-second receive timeout ends the reading loop if the server never answers.
    timeval timeout { 20, 0 };
    ::setsockopt (s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

    std::string reply;

    // A failed connect leaves reply empty. The send uses MSG_NOSIGNAL, so a peer that already
    // closed raises no SIGPIPE in the test.
    if (::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
    {
        ::send (s, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];

        // Reading stops once a CRLF has arrived, or at end of stream, an error or the timeout.
        while (reply.find ("\r\n") == std::string::npos)
        {
            const auto n = ::recv (s, buffer, sizeof (buffer), 0);

            if (n <= 0)
                break;

            reply.append (buffer, (std::size_t) n);
        }
    }

    ::close (s);
    // Without a CRLF, everything that arrived is returned.
    return reply.substr (0, reply.find ("\r\n"));
}

std::string Post (const std::string& path, const std::string& body, const std::string& extraHeaders = {})
{
    // Connection: close, with a Content-Length equal to the body's size.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: text/plain\r\n" + extraHeaders
           + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
}

int ListeningPort (const Process& receiver)
{
    const auto out = receiver.Out();
    return std::stoi (out.substr (out.find ("127.0.0.1:") + 10));
}
} // namespace

// Regression: a Content-Length of "abc" killed the receiver, a huge body took
// memory without bound, and every connection kept a thread until exit.
TEST_F (ToolTest, ReceiverAnswersBadRequestsAndBigBodiesAndKeepsServing)
{
    Process receiver ({ QUILLET_RECEIVER, "--port", "0", "--max-body", "100000" }, home.Home());
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return Contains (receiver.Out(), "listening"); })) << receiver.Err();
    const auto port = ListeningPort (receiver);

    const std::string head = "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A non-number or negative length gets 400, while a length above the largest 64-bit value gets
    // 413. "zz" is no hex chunk size, so 400. A declared length over the limit with Expect:
    // 100-continue gets 413 with no body sent. Thirty chunks of 0x1000 (4096) bytes make 122880
    // bytes, over 100000 although no chunk alone is. Exactly 100000 bytes passes, so the limit is
    // inclusive.
    const std::pair<std::string, std::string> cases[] = {
        { head + "Content-Length: abc\r\n\r\nhello", "HTTP/1.1 400" },
        { head + "Content-Length: -5\r\n\r\nhello", "HTTP/1.1 400" },
        { head + "Content-Length: 18446744073709551617\r\n\r\nhello", "HTTP/1.1 413" },
        { head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", "HTTP/1.1 400" },
        { head + "Content-Length: 100001\r\nExpect: 100-continue\r\n\r\n", "HTTP/1.1 413" },
        { Post ("/api", std::string (100001, 'z')), "HTTP/1.1 413" },
        { head + "Transfer-Encoding: chunked\r\n\r\n" + [] { std::string c; for (int i = 0; i < 30; ++i) c += "1000\r\n" + std::string (4096, 'x') + "\r\n"; return c + "0\r\n\r\n"; }(), "HTTP/1.1 413" },
        { Post ("/api", std::string (100000, 'y')), "HTTP/1.1 200" },
    };

    for (const auto& [request, status] : cases)
    {
        SCOPED_TRACE (request.substr (0, 80));
        EXPECT_EQ (StatusLineFor (port, request).substr (0, status.size()), status);
    }

    // A crowd at once, then one more.
    std::vector<std::thread> crowd;
    std::atomic<int> answered { 0 };

    // 200 connections at once, each on its own thread, and every one must get 200 OK.
    for (int i = 0; i < 200; ++i)
        crowd.emplace_back ([&, i] {
            if (StatusLineFor (port, Post ("/crowd", "{\"n\":" + std::to_string (i) + "}")) == "HTTP/1.1 200 OK")
                ++answered;
        });

    for (auto& t : crowd)
        t.join();

    EXPECT_EQ (answered.load(), 200);
    EXPECT_EQ (StatusLineFor (port, Post ("/last", "good")), "HTTP/1.1 200 OK");
    // Wait (0) giving -1 shows the receiver is still running after the crowd.
    EXPECT_EQ (receiver.Wait (0), -1) << "still running";

    const auto out = receiver.Out();
    EXPECT_TRUE (Contains (out, "POST /api  refused with 413: the body is 100001 bytes or more, above --max-body 100000")) << out;
    EXPECT_TRUE (Contains (out, "POST /last  Content-Type: text/plain\n  body: good\n")) << out;
    EXPECT_TRUE (Contains (out, "body: {\"n\":199}")) << out;

    receiver.Signal (SIGTERM);
    EXPECT_EQ (receiver.Wait (10000), 0);
}

// Regression: the receiver said "cannot listen" without why, and needed --port.
TEST_F (ToolTest, ReceiverListensOn8080ByDefaultAndSaysWhyItCannot)
{
    Process first ({ QUILLET_RECEIVER, "--port", "0" }, home.Home());
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return Contains (first.Out(), "listening"); })) << first.Err();
    const auto port = std::to_string (ListeningPort (first));

    Process second ({ QUILLET_RECEIVER, "--port", port }, home.Home());
    EXPECT_EQ (second.Wait(), 1);
    EXPECT_EQ (second.Err(), "quillet-receiver: cannot listen on 127.0.0.1:" + port
                                 + ": Address already in use (another port: --port N, or --port 0 for a free one)\n");

    // Port 8080 held here (or by someone else): the receiver without --port tries it.
    const int holder = ::socket (AF_INET, SOCK_STREAM, 0);
    // The test takes 8080 itself if it can, and held tells whether it did.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (8080);
    const bool held = ::bind (holder, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && ::listen (holder, 1) == 0;
    Process byDefault ({ QUILLET_RECEIVER }, home.Home());

    // When the test holds 8080 the receiver must fail. Otherwise someone else held it at bind
    // time, so the only check is that a receiver still running after 3 s has got 8080.
    if (held)
    {
        EXPECT_EQ (byDefault.Wait(), 1);
        EXPECT_TRUE (Contains (byDefault.Err(), "cannot listen on 127.0.0.1:8080: Address already in use")) << byDefault.Err();
    }
    else if (byDefault.Wait (3000) == -1)
    {
        // 8080 was taken by someone who let it go meanwhile: the receiver has it now.
        EXPECT_TRUE (Contains (byDefault.Out(), "listening on http://127.0.0.1:8080/")) << byDefault.Out();
        byDefault.Signal (SIGTERM);
        byDefault.Wait();
    }

    ::close (holder);
    first.Signal (SIGTERM);
    EXPECT_EQ (first.Wait (5000), 0);
}

TEST_F (ToolTest, ReceiverRehearsesFailuresWithStatusAndDelay)
{
    // Every request is answered with 503 after 300 ms.
    Process receiver ({ QUILLET_RECEIVER, "--port", "0", "--status", "503", "--delay", "300" }, home.Home());
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return Contains (receiver.Out(), "listening"); })) << receiver.Err();
    const auto config = WriteConfig ("http://127.0.0.1:" + std::to_string (ListeningPort (receiver)) + "/api");

    const auto start = std::chrono::steady_clock::now();
    Process replay (Replay ({ "--config", config, "--bytes", "B0 14 7F", "--fail-on-error" }), home.Home());
    // Status 4 under --fail-on-error, as for any refused request.
    EXPECT_EQ (replay.Wait(), 4);
    EXPECT_TRUE (Contains (replay.Out(), "-> failed (HTTP 503)")) << replay.Out();
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (300)) << "the answer cannot come before the delay";
    EXPECT_TRUE (Contains (receiver.Out(), "\n  answer: 503 Service Unavailable after 300 ms\n")) << receiver.Out();

    // SIGINT ends the receiver with 0, as SIGTERM does.
    receiver.Signal (SIGINT);
    EXPECT_EQ (receiver.Wait (10000), 0);
}
