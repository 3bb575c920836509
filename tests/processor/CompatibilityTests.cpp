// Configurations written before requests could choose their method, URL, content
// type and headers must keep exactly their meaning: the same bytes on the wire and
// the same log lines. The expected texts below were recorded from the code before
// those columns existed; ports and folders stand as placeholders.

#include "helpers/RawSocketServers.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace
{
void ReplaceAllIn (std::string& text, const std::string& find, const std::string& replacement)
{
    for (auto position = text.find (find); position != std::string::npos; position = text.find (find, position + replacement.size()))
        text.replace (position, find.size(), replacement);
}

// The observable output of one run with its run-specific parts masked, so that a run can be
// compared with text recorded once, whatever port and home folder the run was given.
struct Golden
{
    std::vector<std::string> requests; // each request's bytes, PORT for the server's port
    std::vector<std::string> log;      // the log's messages, HOME for the home folder, PORT for the port
};

// Plays the blocks (each a list of messages in hex) through a processor reading
// the configuration in home, and records what the server received and what was logged.
Golden Play (const ScopedHome& home, const RecordingServer& server, const std::vector<std::vector<const char*>>& blocks)
{
    Golden golden;
    // Declared outside the processor's scope so that the path survives the processor.
    juce::File logFile;

    {
        // The processor lives only in this block, so it is destroyed before the log is read; the
        // expected logs end with "curl_easy_cleanup()", which comes after every block's lines.
        QuilletAudioProcessor processor (quillet::test::Reporter());
        logFile = processor.GetLogFile();
        // 256 samples matches FeedBlock's default block size, so each list of hex messages becomes
        // one processBlock call.
        processor.prepareToPlay (48000.0, 256);

        for (const auto& block : blocks)
        {
            std::vector<juce::MidiMessage> messages;

            // Each list becomes one block, with its messages at sample positions 0, 1, 2 in the
            // order given.
            for (const auto* hex : block)
                messages.push_back (MessageFromHex (hex));

            // The MIDI that FeedBlock returns is not examined; only the requests the server kept
            // and the lines logged are compared.
            FeedBlock (processor, messages);
        }
    }

    golden.log = ReadLogMessages (logFile);

    // The port as decimal text, so that port 51234 matches "51234" in the Host header and in the
    // logged URLs.
    const auto port = std::to_string (server.Port());

    // Each request is taken by value, so masking the copy leaves the server's record untouched.
    for (auto request : server.Requests())
    {
        ReplaceAllIn (request, port, "PORT");
        golden.requests.push_back (request);
    }

    for (auto& line : golden.log)
    {
        // The home folder is masked before the port, so digits of the port that happen to occur in
        // the temporary folder's name are removed along with the folder and never become PORT
        // inside a path.
        ReplaceAllIn (line, home.Home(), "HOME");
        ReplaceAllIn (line, port, "PORT");
    }

    // The start-up lines up to the first load are about the machine, not the configuration.
    const auto load = std::find (golden.log.begin(), golden.log.end(), "Load All... ");
    // Everything before the first "Load All... " is dropped; if that line never appears, find
    // returns end() and the whole log is dropped, so every expected line then fails to match.
    golden.log.erase (golden.log.begin(), load);
    return golden;
}

// Requests and log are compared separately, so a failure message says which of the two changed.
void ExpectSame (const Golden& actual, const Golden& expected)
{
    EXPECT_EQ (actual.requests, expected.requests) << "the bytes on the wire changed";
    EXPECT_EQ (actual.log, expected.log) << "the log lines changed";

    // HasFailure also counts failures from earlier in the same test; the actual values are then
    // printed quoted and escaped, one per line with a trailing comma, in the form in which the
    // expected lists are written.
    if (::testing::Test::HasFailure())
    {
        std::cout << "recorded requests:\n";
        for (const auto& r : actual.requests)
            std::cout << ::testing::PrintToString (r) << ",\n";
        std::cout << "recorded log:\n";
        for (const auto& l : actual.log)
            std::cout << ::testing::PrintToString (l) << ",\n";
    }
}

// Members are built in declaration order, so HOME and XDG_CONFIG_HOME point at the test's folder
// before the server starts; they are destroyed in reverse, so the server stops before the
// environment is restored.
class CompatibilityTest : public ::testing::Test
{
protected:
    // Drains the problems reported during the test and closes any box left open, so neither
    // reaches the next test through the shared reporter.
    void TearDown() override { TakeMessageBoxes(); }

    ScopedHome home;
    RecordingServer server;
};
} // namespace

// The blocks as bytes: "B0 14 7F" is controller 20 at 127 on channel 1, posted as mute 1 and then
// 0; "B0 07 40" is controller 7 at 64, posted as fader 0.073399; "B0 4A 7F" is controller 74 at
// 127, posted as freq 20000; "90 3C 64" is a note-on for note 60, which logs its block header and
// the warning but posts nothing.
TEST_F (CompatibilityTest, TheExampleConfigurationSendsAndLogsWhatItAlwaysDid)
{
    // The service URL carries the server's live port, which Play masks as PORT in both requests
    // and log.
    home.WriteExampleConfiguration ("http://127.0.0.1:" + std::to_string (server.Port()) + "/api/json");

    // Mute twice (the toggle), the fader, the frequency knob, a note no row maps,
    // and a block of two events of which only the last is posted.
    const auto golden = Play (home, server, { { "B0 14 7F" }, { "B0 14 7F" }, { "B0 07 40" }, { "B0 4A 7F" }, { "90 3C 64" }, { "B0 07 00", "B0 14 7F" } });

    // Content-Length counts only the body: 26 bytes of opening boundary line, 47 of disposition
    // header and blank line, 28 of mute JSON, 2 of CR LF and 28 of closing delimiter give 131,
    // while the fader's 36-byte JSON gives 139; curl_easy_init() is logged once, in the first
    // posting block, and the two-event block reports numevents 2 but posts only once.
    ExpectSame (golden, {
                            {
                                "POST /api/json HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 131\r\n\r\n------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary--\r\n",
                                "POST /api/json HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 131\r\n\r\n------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":0}\r\n------WebKitFormBoundary--\r\n",
                                "POST /api/json HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 139\r\n\r\n------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/fader\":0.073399}\r\n------WebKitFormBoundary--\r\n",
                                "POST /api/json HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 133\r\n\r\n------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/eq/1/freq\":20000}\r\n------WebKitFormBoundary--\r\n",
                                "POST /api/json HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 131\r\n\r\n------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary--\r\n",
                            },
                            {
                                "Load All... ",
                                "LoadDeviceConfig... ",
                                "CsvParseAsKeyValue: HOME/Documents/Marrowick/Quillet/DC.csv",
                                "CsvParseAsKeyValue done...",
                                "m_serviceUrl: http://127.0.0.1:PORT/api/json",
                                "m_mapFilePath: MidiMap.csv",
                                "m_commandFilePath: Commands.csv",
                                "m_deviceConfigFolder: HOME/Documents/Marrowick/Quillet",
                                "LoadCommands",
                                "LoadMidiMap",
                                "LoadAll return true... ",
                                "ProcessMidiMessages with numevents: 1",
                                "curl_easy_init()",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: {\"mix/chan/0/matrix/mute\":1}",
                                "Posting: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary--\r\n",
                                "Posting to: http://127.0.0.1:PORT/api/json",
                                "Data: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary--\r\n",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "ProcessMidiMessages with numevents: 1",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: {\"mix/chan/0/matrix/mute\":0}",
                                "Posting: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":0}\r\n------WebKitFormBoundary--\r\n",
                                "Posting to: http://127.0.0.1:PORT/api/json",
                                "Data: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":0}\r\n------WebKitFormBoundary--\r\n",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "ProcessMidiMessages with numevents: 1",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: {\"mix/chan/0/matrix/fader\":0.073399}",
                                "Posting: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/fader\":0.073399}\r\n------WebKitFormBoundary--\r\n",
                                "Posting to: http://127.0.0.1:PORT/api/json",
                                "Data: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/fader\":0.073399}\r\n------WebKitFormBoundary--\r\n",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "ProcessMidiMessages with numevents: 1",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: {\"mix/chan/0/eq/1/freq\":20000}",
                                "Posting: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/eq/1/freq\":20000}\r\n------WebKitFormBoundary--\r\n",
                                "Posting to: http://127.0.0.1:PORT/api/json",
                                "Data: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/eq/1/freq\":20000}\r\n------WebKitFormBoundary--\r\n",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "ProcessMidiMessages with numevents: 1",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "ProcessMidiMessages with numevents: 2",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: {\"mix/chan/0/matrix/mute\":1}",
                                "Posting: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary--\r\n",
                                "Posting to: http://127.0.0.1:PORT/api/json",
                                "Data: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary--\r\n",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "curl_easy_cleanup()",
                            },
                        });
}

// Covers a Boundary command whose text stops at the boundary without the closing "--\r\n", and a
// map row whose action name begins with an underscore.
TEST_F (CompatibilityTest, ABoundaryWithoutTheClosingDelimiterAndAnInternalCommandSendAndLogWhatTheyAlwaysDid)
{
    // The service path "/api" becomes the target in every request line below.
    home.WriteDeviceConfig ("http://127.0.0.1:" + std::to_string (server.Port()) + "/api", "MidiMap.csv", "Commands.csv");
    // The C++ text "\\r\\n" writes a backslash and a letter into the file, not a line break; the
    // expected bytes on the wire hold real CR LF, so these escapes are turned into line breaks
    // before posting.
    home.WriteConfigFile ("Commands.csv",
                          "Command,Request,Transform\n"
                          "Boundary,------WebKitFormBoundary\\r\\nContent-Disposition: form-data; name=\"json\"\\r\\n\\r\\n{}\\r\\n------WebKitFormBoundary,-\n"
                          "Mute,{{\"mix/chan/{1}/matrix/mute\":{2}}},2=GetState(0);2=Negate;2=SetState(0)\n");
    // Param1 0 of the Mute row appears as the channel in "mix/chan/0/matrix/mute"; the second row
    // has "-" as its value and is matched by "B0 15 01", controller 21 at value 1.
    home.WriteConfigFile ("MidiMap.csv",
                          "Channel,Type,Controller #,Value,Action,Param1,Param2\n"
                          "1,Controller,20,127,Mute,0,-\n"
                          "1,Controller,21,-,_SetVarA,10,-\n");

    // Mute twice, then the internal action, which posts an empty request.
    const auto golden = Play (home, server, { { "B0 14 7F" }, { "B0 14 7F" }, { "B0 15 01" } });

    // Without the closing delimiter each body is 4 bytes shorter, 127 against 131, and ends right
    // after the boundary with no CR LF; the _SetVarA block sends Content-Length 0 with nothing
    // after the headers, and its request, posting and data log lines are empty after their labels.
    ExpectSame (golden, {
                            {
                                "POST /api HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 127\r\n\r\n------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary",
                                "POST /api HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 127\r\n\r\n------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":0}\r\n------WebKitFormBoundary",
                                "POST /api HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\nContent-Length: 0\r\n\r\n",
                            },
                            {
                                "Load All... ",
                                "LoadDeviceConfig... ",
                                "CsvParseAsKeyValue: HOME/Documents/Marrowick/Quillet/DC.csv",
                                "CsvParseAsKeyValue done...",
                                "m_serviceUrl: http://127.0.0.1:PORT/api",
                                "m_mapFilePath: MidiMap.csv",
                                "m_commandFilePath: Commands.csv",
                                "m_deviceConfigFolder: HOME/Documents/Marrowick/Quillet",
                                "LoadCommands",
                                "LoadMidiMap",
                                "LoadAll return true... ",
                                "ProcessMidiMessages with numevents: 1",
                                "curl_easy_init()",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: {\"mix/chan/0/matrix/mute\":1}",
                                "Posting: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary",
                                "Posting to: http://127.0.0.1:PORT/api",
                                "Data: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":1}\r\n------WebKitFormBoundary",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "ProcessMidiMessages with numevents: 1",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: {\"mix/chan/0/matrix/mute\":0}",
                                "Posting: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":0}\r\n------WebKitFormBoundary",
                                "Posting to: http://127.0.0.1:PORT/api",
                                "Data: ------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{\"mix/chan/0/matrix/mute\":0}\r\n------WebKitFormBoundary",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "ProcessMidiMessages with numevents: 1",
                                "WARNING ONLY DOING LAST IN BLOCK",
                                "Inner Request: ",
                                "Posting: ",
                                "Posting to: http://127.0.0.1:PORT/api",
                                "Data: ",
                                "curl_easy_perform START",
                                "curl_easy_perform DONE",
                                "Curl completed",
                                "HTTP status: 200",
                                "curl_easy_cleanup()",
                            },
                        });
}
