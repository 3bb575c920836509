// quillet-bridge as a process, fed raw MIDI through a named pipe, posting to a
// server in this test.

#include "common/HttpSink.h"
#include "helpers/ChildProcess.h"
#include "helpers/RawSocketServers.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace quillet::test;

namespace
{
bool Contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fifo = home.Home() + "/midi.fifo";
        ASSERT_EQ (::mkfifo (m_fifo.c_str(), 0600), 0);
    }

    // DC.csv and the example files in a folder of their own, posting to the URL.
    std::string WriteConfig (const std::string& service)
    {
        WriteFile (Folder() + "/MidiMap.csv", ExampleMidiMap());
        WriteFile (Folder() + "/Commands.csv", ExampleCommands());
        WriteFile (Folder() + "/DC.csv", "Service," + service + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
        return Folder() + "/DC.csv";
    }

    std::string Folder() const { return home.Home() + "/config"; }

    std::unique_ptr<Process> StartBridge (const std::string& service, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args { QUILLET_BRIDGE, "--raw", m_fifo, "--config", WriteConfig (service) };
        args.insert (args.end(), extra.begin(), extra.end());
        auto bridge = std::make_unique<Process> (args, home.Home());
        EXPECT_TRUE (bridge->WaitForOutput ("; listening")) << bridge->Err();
        return bridge;
    }

    // Writes the bytes into the pipe with one write, once the bridge reads it.
    void Send (const std::string& hex)
    {
        const auto end = juce::Time::getMillisecondCounter() + kGenerousWaitMs;
        int fd = -1;

        while ((fd = ::open (m_fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && juce::Time::getMillisecondCounter() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        ASSERT_GE (fd, 0) << "nobody reads the pipe";
        std::vector<std::uint8_t> bytes;

        for (std::size_t i = 0; i < hex.size(); i += 3)
            bytes.push_back ((std::uint8_t) std::stoi (hex.substr (i, 2), nullptr, 16));

        EXPECT_EQ (::write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
        ::close (fd);
    }

    // The inner requests the server has got, in order.
    static std::vector<std::string> Inner (const quillet::tools::HttpSink& server)
    {
        std::vector<std::string> inner;

        for (const auto& request : server.Requests())
            inner.push_back (quillet::tools::ParseMultipart (request.body, "----WebKitFormBoundary")["json"]);

        return inner;
    }

    static bool WaitForRequests (const quillet::tools::HttpSink& server, std::size_t count)
    {
        return RunMessageLoopUntil ([&] { return server.Requests().size() >= count; });
    }

    ScopedHome home;
    std::string m_fifo;
};

const std::string kMuteOn = "{\"mix/chan/0/matrix/mute\":1}";
const std::string kMuteOff = "{\"mix/chan/0/matrix/mute\":0}";
const std::string kFaderTop = "{\"mix/chan/0/matrix/fader\":3.995653}";    // value 127
const std::string kFaderBottom = "{\"mix/chan/0/matrix/fader\":0.000000}"; // value 0
} // namespace

TEST_F (BridgeTest, BytesFromANamedPipeArriveAsTheRightRequests)
{
    quillet::tools::HttpSink server;
    auto bridge = StartBridge (server.Url ("/api"));

    Send ("B0 14 7F");
    ASSERT_TRUE (WaitForRequests (server, 1));
    EXPECT_EQ (Inner (server).back(), kMuteOn);
    EXPECT_TRUE (bridge->WaitForOutput (kMuteOn + " -> posted (HTTP 200)"));

    // Each write, once the one before it has been posted, and the request it makes.
    const std::pair<const char*, std::string> writes[] = {
        { "B0 07 00 B0 07 7F", kFaderTop },           // two messages in one block: only the last is posted
        { "B0 14 7F", kMuteOff },                     // ... and nothing else came
        { "B0 07 7F", kFaderTop },                    // running status carries on into the next write
        { "07 00", kFaderBottom },                    // ... from the status byte of the write before
        { "F0 7E 7F 06 01 F7 B0 F8 14 7F", kMuteOn }, // a SysEx before and a real-time byte inside change nothing
    };

    for (std::size_t i = 0; i < std::size (writes); ++i)
    {
        SCOPED_TRACE (writes[i].first);
        Send (writes[i].first);
        ASSERT_TRUE (WaitForRequests (server, i + 2));
        EXPECT_EQ (Inner (server)[i + 1], writes[i].second);
    }

    bridge->Signal (SIGINT);
    EXPECT_EQ (bridge->Wait(), 0);
    EXPECT_EQ (server.Requests().size(), 6u);
}

TEST_F (BridgeTest, SighupReloadsAndABrokenEditKeepsTheLastGoodMap)
{
    quillet::tools::HttpSink server;
    auto bridge = StartBridge (server.Url ("/api"));

    // Controller 20 now moves the fader.
    WriteFile (Folder() + "/MidiMap.csv", "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,-,Fader,0,-\n");
    bridge->Signal (SIGHUP);
    ASSERT_TRUE (bridge->WaitForOutput ("quillet-bridge: configuration reloaded"));
    Send ("B0 14 7F");
    ASSERT_TRUE (WaitForRequests (server, 1));
    EXPECT_EQ (Inner (server)[0], kFaderTop);

    // A broken map is reported and the last good one stays.
    WriteFile (Folder() + "/MidiMap.csv", "Channel,Type,Controller #,Value,Action,Param1,Param2\n1,Controller,20,-,Fa,der,0,-\n");
    bridge->Signal (SIGHUP);
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return Contains (bridge->Err(), "the last good configuration stays in force"); }));
    EXPECT_TRUE (Contains (bridge->Err(), "Configuration Error: Invalid MIDI Map file.  Please check and try again.\n" + Folder()
                                              + "/MidiMap.csv:2: All rows must contain the same number of columns 7. Row 1 does not.  (Note row number "
                                                "excludes commented rows).\n"))
        << "the problem and where, in lines without CR: " << bridge->Err();
    EXPECT_FALSE (Contains (bridge->Err(), "Save the fixed file")) << "what happens next is the bridge's to say";
    Send ("B0 14 7F");
    ASSERT_TRUE (WaitForRequests (server, 2));
    EXPECT_EQ (Inner (server)[1], kFaderTop);

    bridge->Signal (SIGTERM);
    EXPECT_EQ (bridge->Wait(), 0);
}

// Regression: nothing said what became of a message that made no request, and a
// reload after a change on disk went unsaid while SIGHUP's was said.
TEST_F (BridgeTest, VerboseSaysWhatBecameOfEveryMessageAndAChangeOnDiskIsSaid)
{
    quillet::tools::HttpSink server;
    auto bridge = StartBridge (server.Url ("/api"), { "--verbose" });

    // A time stamp (HH:MM:SS.mmm), the bytes and their fate.
    const auto fateOf = [&] (const std::string& hex, const std::string& fate) {
        return RunMessageLoopUntil ([&] {
            const auto out = bridge->Out();

            for (auto at = out.find (" " + hex + ": " + fate + "\n"); at != std::string::npos; at = out.find (" " + hex + ": " + fate + "\n", at + 1))
            {
                const auto line = out.substr (out.rfind ('\n', at) + 1, at - out.rfind ('\n', at) - 1);

                if (line.size() == 12 && line[2] == ':' && line[5] == ':' && line[8] == '.')
                    return true;
            }

            return false;
        });
    };

    Send ("B0 07 00 B0 14 7F"); // one block
    EXPECT_TRUE (fateOf ("B0 07 00", "not last in its block")) << bridge->Out();
    EXPECT_TRUE (fateOf ("B0 14 7F", kMuteOn + " -> posted (HTTP 200)")) << bridge->Out();
    Send ("B0 63 01");
    EXPECT_TRUE (fateOf ("B0 63 01", "no map row")) << bridge->Out();

    // Saved map: read again without a signal, and said.
    WriteFile (Folder() + "/MidiMap.csv", ExampleMidiMap() + "1,Controller,22,-,NoSuchCommand,0,-\n");
    ASSERT_TRUE (bridge->WaitForOutput ("quillet-bridge: MidiMap.csv changed on disk: configuration reloaded")) << bridge->Out();
    Send ("B0 16 01");
    EXPECT_TRUE (fateOf ("B0 16 01", "map row NoSuchCommand, no request")) << bridge->Out();

    WriteFile (Folder() + "/MidiMap.csv", "Channel,Type\n1,Controller,20\n");
    EXPECT_TRUE (RunMessageLoopUntil ([&] {
        return Contains (bridge->Err(), "quillet-bridge: MidiMap.csv changed on disk: the configuration did not load; the last good configuration stays in force");
    })) << bridge->Err();

    bridge->Signal (SIGTERM);
    EXPECT_EQ (bridge->Wait(), 0);
    EXPECT_EQ (server.Requests().size(), 1u);
}

TEST_F (BridgeTest, SigtermDuringAPostEndsWithinThePostsBound)
{
    SilentServer silent;
    auto bridge = StartBridge ("http://127.0.0.1:" + std::to_string (silent.Port()) + "/api");
    const auto out = bridge->Out();
    const auto logPath = out.substr (out.find (", log ") + 6, out.find ("; listening") - out.find (", log ") - 6);

    Send ("B0 14 7F");
    ASSERT_TRUE (RunMessageLoopUntil ([&] { return juce::File (logPath).loadFileAsString().contains ("curl_easy_perform START"); }));

    // The bridge ends once the running post has ended by its own 2 s bound (a
    // bridge that waited for the silent server would still run when Wait gives up).
    bridge->Signal (SIGTERM);
    EXPECT_EQ (bridge->Wait (kGenerousWaitMs), 0);
    EXPECT_TRUE (Contains (bridge->Out(), "-> failed: Timeout was reached")) << bridge->Out();
    EXPECT_TRUE (juce::File (logPath).loadFileAsString().contains ("curl_easy_perform DONE"));
}

// A character device as a raw MIDI port: a pseudo-terminal in raw mode. When its
// other side goes (a port unplugged), reading fails and the bridge ends with 1,
// for a service manager to start it again.
TEST_F (BridgeTest, ARawPortThatGoesAwayEndsTheBridgeWithStatus1)
{
    // Neither end may pass to the bridge, or the port would never go away.
    const int master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE (master, 0);
    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    const std::string port = ::ptsname (master);

    // Raw mode on the port, so that the bytes pass as they are; held open until
    // the bridge has the port, so that the mode stays.
    const int holder = ::open (port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE (holder, 0);
    termios mode {};
    ASSERT_EQ (::tcgetattr (holder, &mode), 0);
    ::cfmakeraw (&mode);
    ASSERT_EQ (::tcsetattr (holder, TCSANOW, &mode), 0);

    quillet::tools::HttpSink server;
    Process bridge ({ QUILLET_BRIDGE, "--raw", port, "--config", WriteConfig (server.Url ("/api")) }, home.Home());
    ASSERT_TRUE (bridge.WaitForOutput ("; listening")) << bridge.Err();
    ::close (holder);

    const std::uint8_t mute[] = { 0xB0, 0x14, 0x7F };
    ASSERT_EQ (::write (master, mute, sizeof (mute)), (ssize_t) sizeof (mute));
    ASSERT_TRUE (WaitForRequests (server, 1));
    EXPECT_EQ (Inner (server)[0], kMuteOn);

    ::close (master);
    EXPECT_EQ (bridge.Wait(), 1);
    EXPECT_TRUE (Contains (bridge.Err(), "quillet-bridge: reading " + port + " failed: the port closed")) << bridge.Err();
}

TEST_F (BridgeTest, WithoutMidiDevicesListAndInputSaySoAndExit3)
{
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer, so it may have MIDI inputs";

    const auto config = WriteConfig ("http://127.0.0.1:9/api");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { { QUILLET_BRIDGE, "--list" }, "quillet-bridge: no MIDI inputs found" },
        { { QUILLET_BRIDGE, "--input", "Launch", "--config", config }, "quillet-bridge: no MIDI input matches \"Launch\" (no MIDI inputs found)" },
        { { QUILLET_BRIDGE, "--virtual", "Quillet in", "--config", config }, "quillet-bridge: cannot make the virtual MIDI input Quillet in on this system" },
    };

    for (const auto& [args, message] : cases)
    {
        SCOPED_TRACE (args[1]);
        Process bridge (args, home.Home());
        EXPECT_EQ (bridge.Wait(), 3);
        EXPECT_TRUE (Contains (bridge.Err(), message)) << bridge.Err();
    }
}

TEST_F (BridgeTest, ArgumentsAreReadStrictly)
{
    const std::string bridge = QUILLET_BRIDGE;
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        { { bridge }, 2, "give a MIDI source: --input, --virtual or --raw" },
        { { bridge, "--raw", "-", "--block-ms", "0" }, 2, "--block-ms must be a whole number from 1 to 1000, not \"0\"" },
        { { bridge, "--raw", "-", "--block-ms", "10ms" }, 2, "--block-ms must be a whole number from 1 to 1000, not \"10ms\"" },
        { { bridge, "--raw", "" }, 2, "--raw needs a path, not an empty text" },
        { { bridge, "--list", "--raw", "-" }, 2, "--list takes no MIDI source" },
        { { bridge, "--frobnicate" }, 2, "unknown argument \"--frobnicate\"" },
        { { bridge, "--raw", "/nonexistent/pipe", "--config", "/nonexistent/DC.csv" }, 3, "the configuration did not load" },
        { { bridge, "--raw", "/nonexistent/pipe", "--config", WriteConfig ("http://127.0.0.1:9/api") }, 3, "quillet-bridge: cannot read /nonexistent/pipe: No such file or directory" },
        { { bridge, "--raw", "-", "--quiet", "--verbose" }, 2, "--quiet and --verbose say opposite things: give one" },
    };

    for (const auto& [args, status, message] : cases)
    {
        SCOPED_TRACE (args.size() > 1 ? args[1] : "(none)");
        Process process (args, home.Home());
        EXPECT_EQ (process.Wait(), status);
        EXPECT_TRUE (Contains (process.Err(), message)) << process.Err();
    }

    Process help ({ bridge, "--help" }, home.Home());
    EXPECT_EQ (help.Wait(), 0);
    EXPECT_TRUE (Contains (help.Out(), "usage: quillet-bridge"));
}

// Regression: a burst took time quadratic in its size (40,000 messages: seconds)
// and the collector grew without bound. Now the newest messages of a block are
// kept, the rest counted and said, and the block's last message is posted.
TEST_F (BridgeTest, ABurstKeepsTheNewestMessagesSaysHowManyWereDroppedAndPostsTheLast)
{
    quillet::tools::HttpSink server;
    const auto input = home.Home() + "/burst.mid.raw";
    std::string bytes;

    for (int i = 0; i < 39999; ++i)
        bytes += std::string ("\xB0\x07", 2) + (char) (i % 128);

    bytes += "\xB0\x14\x7F"; // the last one: Mute
    WriteFile (input, bytes);

    Process bridge ({ QUILLET_BRIDGE, "--raw", input, "--block-ms", "1000", "--config", WriteConfig (server.Url ("/api")) }, home.Home());
    ASSERT_EQ (bridge.Wait(), 0) << bridge.Err();

    ASSERT_FALSE (server.Requests().empty());
    EXPECT_EQ (Inner (server).back(), kMuteOn) << "the last message of the burst is posted";

    // What reached the processor and what was dropped add up to the burst.
    long handed = 0;

    for (const auto& line : ReadLogMessages (home.LogFiles().back()))
        if (line.rfind ("ProcessMidiMessages with numevents: ", 0) == 0)
            handed += std::stol (line.substr (36));

    const auto err = bridge.Err();
    const auto said = err.find ("quillet-bridge: ");
    long dropped = 0;

    if (const auto at = err.find (" MIDI messages dropped: more than 16383 arrived within one block; the newest were kept"); at != std::string::npos)
        dropped = std::stol (err.substr (said + 16, at - said - 16));

    EXPECT_GT (dropped, 0) << err;
    EXPECT_EQ (handed + dropped, 40000) << err;
}

// Regression: the signal handlers were installed after the configuration had
// loaded, so a reload asked for during a slow start-up killed the bridge.
TEST_F (BridgeTest, AReloadAskedForDuringStartUpIsCarriedOutOnceItRuns)
{
    quillet::tools::HttpSink server;
    const auto config = WriteConfig (server.Url ("/api"));
    std::string map = "Channel,Type,Controller #,Value,Action,Param1,Param2\n";

    for (int i = 0; i < 200000; ++i)
        map += "2,Controller," + std::to_string (i % 128) + "," + std::to_string (i / 128 % 128) + ",Mute,0,-\n";

    WriteFile (Folder() + "/MidiMap.csv", map + "1,Controller,20,127,Mute,0,-\n");

    Process bridge ({ QUILLET_BRIDGE, "--raw", m_fifo, "--config", config }, home.Home());

    // The log is open and the configuration loading: the bridge is not listening yet.
    ASSERT_TRUE (RunMessageLoopUntil ([&] {
        const auto logs = home.LogFiles();
        return ! logs.empty() && logs.back().loadFileAsString().contains ("Load All... ");
    }));
    bridge.Signal (SIGHUP);

    EXPECT_TRUE (bridge.WaitForOutput ("quillet-bridge: configuration reloaded")) << bridge.Out() << bridge.Err();
    bridge.Signal (SIGTERM);
    EXPECT_EQ (bridge.Wait(), 0);
}
