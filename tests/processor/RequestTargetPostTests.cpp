// Commands that choose their method, URL, content type, body file and headers,
// posted through the processor to real servers on 127.0.0.1: what arrives, byte
// for byte, what is logged, and where secrets never go.

#include "common/HttpSink.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;
using namespace quillet::tools;

namespace
{
// The three secrets go into DC.csv as header values; ExpectNoSecretShown searches every visible
// text for each of them, using the token without its "Bearer " prefix, so none of them may appear
// anywhere else.
const std::string kToken = "Bearer t0ken-s3cret";
const std::string kTrace = "tr4ce-s3cret";
const std::string kKey = "k3y-s3cret";
// The light.json body template: doubled braces are literal braces and {0} is the transformed
// value. With Light's transform, a controller value of 64 becomes 128.000000, as the PUT case
// expects.
const std::string kLightFile = "{{\n  \"on\": true,\n  \"bri\": {0}\n}}\n";

class RequestTargetPostTest : public ::testing::Test
{
protected:
    // The processor goes first, so the boxes it raised up to its destruction are taken here and do
    // not reach the next test.
    void TearDown() override
    {
        processor.reset();
        TakeMessageBoxes();
    }

    // The service and its two headers (one standard, one custom: libcurl passes the
    // latter on to any host it is redirected to), a key for the other server, and
    // one command per controller.
    void Start (const std::string& service)
    {
        // "Header:Name,value" lines belong to the service. "Header:Name@origin,value" is sent only
        // to that origin, which other.Url ("") supplies.
        home.WriteConfigFile ("DC.csv", "Service," + service + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n"
                                                               "Header:Authorization,"
                                            + kToken + "\nHeader:X-Trace," + kTrace + "\n"
                                                                                      "Header:X-Api-Key@"
                                            + other.Url ("") + "," + kKey + "\n");
        // light.json sits beside DC.csv, where Light's RequestFile column names it.
        home.WriteConfigFile ("light.json", kLightFile);
        // Moved starts at the relative "/moved"; MovedTo rewrites only this one URL, and the rest
        // of Commands.csv stays the same.
        WriteCommands ("/moved");
        // Each controller on channel 1 triggers one command. Param1 is 3 and becomes {1} in the
        // templates; for Mute, Param1 is 0, the state index its transform reads.
        home.WriteConfigFile ("MidiMap.csv",
                              "Channel,Type,Controller #,Value,Action,Param1,Param2\n"
                              "1,Controller,20,-,Mute,0,-\n"
                              "1,Controller,7,-,Light,3,-\n"
                              "1,Controller,8,-,Level,3,-\n"
                              "1,Controller,9,-,Cue,3,-\n"
                              "1,Controller,10,-,Hook,3,-\n"
                              "1,Controller,11,-,Text,3,-\n"
                              "1,Controller,12,-,Moved,3,-\n");
        // prepareToPlay loads the configuration. A failed fatal assertion here returns only from
        // Start, not from the calling test.
        processor = std::make_unique<QuilletAudioProcessor> (quillet::test::Reporter());
        processor->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (processor->IsConfigurationLoaded()) << processor->GetLastConfigurationError();
    }

    // One command per controller; Moved (controller 12) PUTs "65" to movedUrl.
    void WriteCommands (const std::string& movedUrl)
    {
        // "-" leaves a column unset. Mute sets no method or URL, so it is the multipart POST to
        // the Service, wrapped by the Boundary row. A URL starting with "/" is taken from the
        // service's origin: /api/lights/{1}/state reaches /api/lights/3/state, not /api/api/….
        // Text has no URL, so it goes to the service URL itself. Cue's empty Request means no
        // body. Increment turns value 64 into 65, and Cue's Param1 3 into 4.
        home.WriteConfigFile ("Commands.csv",
                              "Command,Request,Transform,Method,Url,ContentType,RequestFile\n"
                              "Boundary,--b\\r\\n{}\\r\\n--b--\\r\\n,-,-,-,-,-\n"
                              "Mute,{{\"m\":{2}}},2=GetState(0);2=Negate;2=SetState(0),-,-,-,-\n"
                              "Light,-,0=MidiControllerValueTransform(0 254),PUT,/api/lights/{1}/state,application/json,light.json\n"
                              "Level,-,0=Increment,GET,/api/level?ch={1}&v={0},-,-\n"
                              "Cue,,1=Increment,DELETE,"
                                  + server.Url ("/api/cues/{1}") + ",-,-\n"
                                                                   "Hook,{{\"x\":{0}}},0=Increment,POST,"
                                  + other.Url ("/hook") + ",application/json,-\n"
                                                          "Text,v={0}&n={1},0=Increment,PATCH,-,application/x-www-form-urlencoded,-\n"
                                                          "Moved,{0},0=Increment,PUT,"
                                  + movedUrl + ",text/plain,-\n");
    }

    // Moved goes to the path from now on.
    void MovedTo (const std::string& path)
    {
        // The leading "/" keeps Moved on the service's origin, so every path reaches the same
        // server first.
        WriteCommands ("/" + path);
        // Reloads the rewritten files into the running processor; the test stops if the new
        // command table fails to load.
        ASSERT_TRUE (processor->LoadAll());
    }

    // One block with one controller move; the log lines of its request step.
    std::vector<std::string> Move (int controller, int value = 64)
    {
        // Counts the log lines that already exist, so only this block's lines are searched.
        const auto mark = ReadLogMessages (processor->GetLogFile()).size();
        FeedBlock (*processor, { juce::MidiMessage::controllerEvent (1, controller, value) });
        const auto all = ReadLogMessages (processor->GetLogFile());
        // The request step's lines follow the block's warning line. If the warning is missing,
        // both ends are all.end() and the result is empty.
        const auto warning = std::find (all.begin() + (long) mark, all.end(), "WARNING ONLY DOING LAST IN BLOCK");
        return { warning == all.end() ? all.end() : warning + 1, all.end() };
    }

    // Every text the user can see: the log, the summary, the table's cells.
    void ExpectNoSecretShown()
    {
        const auto log = processor->GetLogFile().loadFileAsString().toStdString();
        const auto summary = processor->GetStatusText().toStdString();

        // The token is searched without "Bearer ", so finding the masked form "Authorization: ***"
        // does not count as showing it.
        for (const auto& secret : { std::string ("t0ken-s3cret"), kTrace, kKey })
        {
            EXPECT_EQ (log.find (secret), std::string::npos) << "the log shows " << secret;
            EXPECT_EQ (summary.find (secret), std::string::npos) << "the summary shows " << secret;
        }

        // The summary still lists every header with its value masked; the origin-scoped key names
        // the origin it is for.
        EXPECT_NE (summary.find ("Authorization: ***; X-Trace: ***; X-Api-Key: *** for " + UrlOrigin (other.Url ("/"))), std::string::npos) << summary;
    }

    ScopedHome home;
    HttpSink server, other;
    std::unique_ptr<QuilletAudioProcessor> processor;
};
} // namespace

TEST_F (RequestTargetPostTest, EachCommandArrivesWithItsMethodTargetContentTypeHeadersAndBody)
{
    // The service URL has the path /api, which shows in the PATCH target and in the multipart
    // POST.
    Start (server.Url ("/api"));

    struct Case
    {
        int controller;
        bool toOther; // the request goes to the other server
        const char* method;
        std::string target, contentType, body;
        // Names are compared in lower case, as this test writes them for HttpSink's lookups.
        std::vector<std::string> headers; // "name: value", lower-case names
        std::vector<std::string> absent;  // header names that must not arrive
    };

    // Each entry follows from Commands.csv and a move to 64. For example, Level's v=65 is 64
    // incremented, and Cue's /api/cues/4 is Param1 3 incremented. The origin-scoped key reaches
    // only the hook on the other server.
    const Case cases[] = {
        // An old-style command: the multipart POST, now with the service's headers.
        { 20, false, "POST", "/api", "multipart/form-data; boundary=----WebKitFormBoundary", "--b\r\n{\"m\":1}\r\n--b--\r\n", { "authorization: " + kToken, "x-trace: " + kTrace }, { "x-api-key" } },
        { 7, false, "PUT", "/api/lights/3/state", "application/json", "{\n  \"on\": true,\n  \"bri\": 128.000000\n}\n", { "authorization: " + kToken, "x-trace: " + kTrace }, { "x-api-key" } },
        { 8, false, "GET", "/api/level?ch=3&v=65", "", "", { "authorization: " + kToken }, { "content-length", "x-api-key" } },
        { 9, false, "DELETE", "/api/cues/4", "", "", { "authorization: " + kToken }, { "x-api-key" } },
        { 10, true, "POST", "/hook", "application/json", "{\"x\":65}", { "x-api-key: " + kKey }, { "authorization", "x-trace" } },
        { 11, false, "PATCH", "/api", "application/x-www-form-urlencoded", "v=65&n=3", { "x-trace: " + kTrace }, { "x-api-key" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("controller " + std::to_string (c.controller));
        // Counts the requests on the expected server before the move, so each case checks only its
        // own new request.
        auto& to = c.toOther ? other : server;
        const auto before = to.Requests().size();
        Move (c.controller);

        const auto requests = to.Requests();
        ASSERT_EQ (requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ (request.method, c.method);
        EXPECT_EQ (request.target, c.target);
        // An empty contentType requires the header to be absent, and Header must then read as
        // empty.
        EXPECT_EQ (request.HeaderCount ("content-type"), c.contentType.empty() ? 0u : 1u);
        EXPECT_EQ (request.Header ("content-type"), c.contentType);
        EXPECT_EQ (request.body, c.body);

        for (const auto& header : c.headers)
        {
            // Splits "name: value" at the first ": "; the value starts two characters after it.
            const auto colon = header.find (": ");
            EXPECT_EQ (request.HeaderCount (header.substr (0, colon)), 1u) << header;
            EXPECT_EQ (request.Header (header.substr (0, colon)), header.substr (colon + 2));
        }

        for (const auto& name : c.absent)
            EXPECT_EQ (request.HeaderCount (name), 0u) << name << " must not arrive";
    }

    // The total over both servers equals the number of cases, so no move sent a second request
    // anywhere.
    EXPECT_EQ (server.Requests().size() + other.Requests().size(), std::size (cases)) << "each move sends one request";
    ExpectNoSecretShown();
}

TEST_F (RequestTargetPostTest, ACommandOfItsOwnLogsWhatItAddsAndTheDefaultLogsAsEver)
{
    Start (server.Url ("/api"));
    // Light's PUT, logged in full from the inner request to the status.
    const auto put = Move (7);
    const auto body = std::string ("{\n  \"on\": true,\n  \"bri\": 128.000000\n}\n");

    // Header values are always logged masked; the body appears under three labels because the
    // request is built from the template file.
    const std::vector<std::string> expected {
        "Inner Request: " + body,
        "Posting: " + body,
        "Posting to: " + server.Url ("/api/lights/3/state"),
        "Method: PUT",
        "Content-Type: application/json",
        "Header: Authorization: ***",
        "Header: X-Trace: ***",
        "Data: " + body,
        "curl_easy_perform START",
        "curl_easy_perform DONE",
        "Curl completed",
        "HTTP status: 200",
    };
    EXPECT_EQ (put, expected);

    // A GET names its method and no content type; the other server's key is its own.
    const auto get = Move (8);
    // The size check comes before slicing, so get.begin() + 6 stays in range.
    ASSERT_GE (get.size(), 6u);
    // Skips the first two lines. A GET logs its method and goes straight on to the headers, with
    // no Content-Type line.
    EXPECT_EQ (std::vector<std::string> (get.begin() + 2, get.begin() + 6),
               (std::vector<std::string> { "Posting to: " + server.Url ("/api/level?ch=3&v=65"), "Method: GET", "Header: Authorization: ***", "Header: X-Trace: ***" }));

    const auto hook = Move (10);
    ASSERT_GE (hook.size(), 5u);
    // The POST has no Method line, and the only header sent is the one scoped to the other origin.
    EXPECT_EQ (std::vector<std::string> (hook.begin() + 2, hook.begin() + 5),
               (std::vector<std::string> { "Posting to: " + other.Url ("/hook"), "Content-Type: application/json", "Header: X-Api-Key: ***" }));
    ExpectNoSecretShown();
}

TEST_F (RequestTargetPostTest, RedirectsKeepTheMethodAndBodyBut303AndNeverTakeAHeaderToAnotherOrigin)
{
    Start (server.Url ("/api"));

    struct Case
    {
        std::string path;              // Moved's Url is "/<path>"
        std::vector<std::string> seen; // "METHOD target body" at the server, in order
        std::vector<std::string> outcome;
    };

    // Used only after the loop, for the redirect to the other origin.
    const auto otherTarget = "Redirected (307) to: " + other.Url ("/target");
    // 301, 302 and 307 repeat the PUT with its body, and 303 becomes a bodyless GET. In the loop
    // case the same server sees one request plus five redirects before the limit is hit. A
    // redirect to a non-http scheme fails without a second request.
    const Case cases[] = {
        { "redirect/307", { "PUT /redirect/307 65", "PUT /target 65" }, { "Curl completed", "HTTP status: 200" } },
        { "redirect/302", { "PUT /redirect/302 65", "PUT /target 65" }, { "Curl completed", "HTTP status: 200" } },
        { "redirect/301", { "PUT /redirect/301 65", "PUT /target 65" }, { "Curl completed", "HTTP status: 200" } },
        { "redirect/303", { "PUT /redirect/303 65", "GET /target " }, { "Curl completed", "HTTP status: 200", "303 See Other: followed as GET, without the body" } },
        { "loop", std::vector<std::string> (6, "PUT /loop 65"), { "curl_easy_operation() failed", "Number of redirects hit maximum amount" } },
        { "to-file", { "PUT /to-file 65" }, { "curl_easy_operation() failed", "Unsupported protocol" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Rewrites Moved's URL before counting, so the reload itself sends nothing that would be
        // counted.
        MovedTo (c.path);
        const auto before = server.Requests().size();
        const auto lines = Move (12);

        const auto requests = server.Requests();
        std::vector<std::string> seen;

        // Looks only at requests that arrived after this case's move.
        for (auto r = requests.begin() + (long) before; r != requests.end(); ++r)
        {
            seen.push_back (r->method + " " + r->target + " " + r->body);
            // Every hop stays on the service's origin, so the service's token travels on each one.
            EXPECT_EQ (r->Header ("authorization"), kToken) << "the same origin keeps its headers on every hop";
            EXPECT_EQ (r->HeaderCount ("content-type"), r->method == "GET" ? 0u : 1u) << "a GET after 303 has no body and no content type";
        }

        EXPECT_EQ (seen, c.seen);
        // The outcome lines are those after the transfer ends, compared as a whole.
        const auto done = std::find (lines.begin(), lines.end(), "curl_easy_perform DONE");
        ASSERT_NE (done, lines.end());
        EXPECT_EQ (std::vector<std::string> (done + 1, lines.end()), c.outcome);
    }

    // To another origin: the redirect is followed, the service's headers stay behind
    // (the other origin gets its own), and the log says so.
    MovedTo ("elsewhere/" + std::to_string (other.Port()));
    const auto lines = Move (12);
    ASSERT_FALSE (other.Requests().empty());
    const auto arrived = other.Requests().back();
    EXPECT_EQ (arrived.method + " " + arrived.target + " " + arrived.body, "PUT /target 65");
    // Both service headers stay behind on the other origin.
    EXPECT_EQ (arrived.HeaderCount ("authorization"), 0u);
    EXPECT_EQ (arrived.HeaderCount ("x-trace"), 0u);
    // The other origin still gets the key scoped to it.
    EXPECT_EQ (arrived.Header ("x-api-key"), kKey);
    EXPECT_NE (std::find (lines.begin(), lines.end(), otherTarget), lines.end());
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Headers not sent: " + UrlOrigin (other.Url ("/")) + " is another origin"), lines.end());
    ExpectNoSecretShown();
}

// The multipart POST to the Service URL carries the headers too; a Service that
// redirects elsewhere must not hand them on.
TEST_F (RequestTargetPostTest, TheServicesOwnRedirectToAnotherOriginLeavesItsHeadersBehind)
{
    // This time the Service URL is the one that redirects, so the multipart POST itself crosses
    // origins.
    Start (server.Url ("/elsewhere/" + std::to_string (other.Port())));
    Move (20);

    // The first hop still carries the service's headers.
    ASSERT_EQ (server.Requests().size(), 1u);
    EXPECT_EQ (server.Requests()[0].Header ("x-trace"), kTrace);
    ASSERT_EQ (other.Requests().size(), 1u);
    // The POST and its multipart body are passed on unchanged, but the headers are not.
    EXPECT_EQ (other.Requests()[0].method + " " + other.Requests()[0].target, "POST /target");
    EXPECT_EQ (other.Requests()[0].body, "--b\r\n{\"m\":1}\r\n--b--\r\n");
    EXPECT_EQ (other.Requests()[0].HeaderCount ("authorization"), 0u);
    EXPECT_EQ (other.Requests()[0].HeaderCount ("x-trace"), 0u);
}

TEST_F (RequestTargetPostTest, ACommandOfItsOwnEndsWithinTheTimeOutToo)
{
    Start (server.Url ("/api"));
    // Judging by the Release that follows, the server keeps a request to /hold waiting until it is
    // released.
    MovedTo ("hold");

    // The elapsed time covers the whole block, including the post that is cut off.
    const auto start = juce::Time::getMillisecondCounter();
    const auto lines = Move (12);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    // Releases the held request only after the move returns, so the block could not end because of
    // a release.
    server.Release();

    const auto done = std::find (lines.begin(), lines.end(), "curl_easy_perform DONE");
    ASSERT_NE (done, lines.end());
    // Three lines are needed from done onward, so done + 2 stays in range.
    ASSERT_GE (lines.end() - done, 3);
    EXPECT_EQ (*(done + 1), "curl_easy_operation() failed");
    EXPECT_EQ (*(done + 2), "Timeout was reached");
    // 10 s is five times the 2 s time-out, which leaves room for slow machines but still catches a
    // hang.
    EXPECT_LT (elapsed, 10000u) << "ended by the 2 s time-out, generously counted: it never hangs";
}
