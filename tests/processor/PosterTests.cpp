#include "common/HttpSink.h"
#include "helpers/RawSocketServers.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using quillet::QuilletAudioProcessor;
using namespace quillet;
using namespace quillet::test;
using namespace quillet::tools;

namespace
{
const std::string kContentType = "multipart/form-data; boundary=----WebKitFormBoundary";

std::string MuteBody (int value)
{
    return "------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n"
           "{\"mix/chan/0/matrix/mute\":"
           + std::to_string (value) + "}\r\n------WebKitFormBoundary--\r\n";
}

class PosterTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        processor.reset();
        TakeMessageBoxes();
    }

    void Start (const std::string& service)
    {
        home.WriteExampleConfiguration (service);
        processor = std::make_unique<QuilletAudioProcessor> (quillet::test::Reporter());
        processor->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (TakeMessageBoxes().empty());
    }

    // Processes one block holding the messages given as hex bytes, in order, and
    // returns the log lines it wrote.
    std::vector<std::string> Block (std::initializer_list<const char*> events)
    {
        const auto mark = ReadLogMessages (processor->GetLogFile()).size();
        std::vector<juce::MidiMessage> messages;

        for (const auto* bytes : events)
            messages.push_back (MessageFromHex (bytes));

        lastBlockEvents = FeedBlock (*processor, messages).getNumEvents();

        const auto all = ReadLogMessages (processor->GetLogFile());
        return { all.begin() + (long) mark, all.end() };
    }

    // The lines after the warning: the request step's, to the end of the block.
    static std::vector<std::string> RequestLines (const std::vector<std::string>& block)
    {
        const auto warning = std::find (block.begin(), block.end(), "WARNING ONLY DOING LAST IN BLOCK");

        if (warning == block.end())
            return { "(block lines missing)" };

        return { warning + 1, block.end() };
    }

    ScopedHome home;
    HttpSink server;
    std::unique_ptr<QuilletAudioProcessor> processor;
    int lastBlockEvents = 0;
};
} // namespace

TEST_F (PosterTest, ASuccessfulPostSendsExactlyTheBuiltBodyAndLogsEveryStep)
{
    Start (server.Url ("/api"));
    const auto lines = RequestLines (Block ({ "B0 14 7F" }));

    const std::vector<std::string> expected {
        "Inner Request: {\"mix/chan/0/matrix/mute\":1}",
        "Posting: " + MuteBody (1),
        "Posting to: " + server.Url ("/api"),
        "Data: " + MuteBody (1),
        "curl_easy_perform START",
        "curl_easy_perform DONE",
        "Curl completed",
        "HTTP status: 200",
    };
    EXPECT_EQ (lines, expected);

    const auto requests = server.Requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/api");
    EXPECT_EQ (requests[0].HeaderCount ("content-type"), 1u);
    EXPECT_EQ (requests[0].Header ("content-type"), kContentType);
    EXPECT_EQ (requests[0].body, MuteBody (1));

    const auto fields = ParseMultipart (requests[0].body, "----WebKitFormBoundary");
    ASSERT_EQ (fields.count ("json"), 1u) << "the body is a multipart form with a json field";
    EXPECT_EQ (fields.at ("json"), "{\"mix/chan/0/matrix/mute\":1}");

    // The toggle goes on with the next move, and the reply never reached stdout.
    Block ({ "B0 14 7F" });
    ASSERT_EQ (server.Requests().size(), 2u);
    EXPECT_EQ (server.Requests()[1].body, MuteBody (0));
}

// The block's lines are written in one go before the transfer and one after: a
// show that hangs or dies during a transfer still has every line up to it.
TEST_F (PosterTest, TheLinesUpToTheTransferAreInTheFileWhenTheRequestArrives)
{
    std::mutex mutex;
    std::vector<std::string> atArrival;
    HttpSinkOptions options;
    options.onRequest = [&] (const ReceivedRequest&) {
        const std::lock_guard<std::mutex> lock (mutex);
        atArrival = ReadLogMessages (processor->GetLogFile());
    };
    HttpSink observing (options);

    Start (observing.Url ("/api"));
    const auto mark = ReadLogMessages (processor->GetLogFile()).size();
    const auto lines = Block ({ "B0 14 7F" });

    const std::vector<std::string> beforeTransfer {
        "ProcessMidiMessages with numevents: 1",
        "curl_easy_init()",
        "WARNING ONLY DOING LAST IN BLOCK",
        "Inner Request: {\"mix/chan/0/matrix/mute\":1}",
        "Posting: " + MuteBody (1),
        "Posting to: " + observing.Url ("/api"),
        "Data: " + MuteBody (1),
        "curl_easy_perform START",
    };
    auto whole = beforeTransfer;
    whole.insert (whole.end(), { "curl_easy_perform DONE", "Curl completed", "HTTP status: 200" });

    const std::lock_guard<std::mutex> lock (mutex);
    ASSERT_GE (atArrival.size(), mark);
    EXPECT_EQ (std::vector<std::string> (atArrival.begin() + (long) mark, atArrival.end()), beforeTransfer);
    EXPECT_EQ (lines, whole);
}

TEST_F (PosterTest, AnInternalActionSendsAnEmptyPost)
{
    Start (server.Url ("/api"));
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + "1,Controller,21,-,_SetVarA,10,-\n");
    ASSERT_TRUE (processor->LoadAll());

    const auto lines = RequestLines (Block ({ "B0 15 05" }));
    ASSERT_GE (lines.size(), 4u);
    EXPECT_EQ (lines[0], "Inner Request: ");
    EXPECT_EQ (lines[1], "Posting: ");
    EXPECT_EQ (lines[3], "Data: ");
    EXPECT_EQ (lines.back(), "HTTP status: 200");
    EXPECT_EQ (processor->GetRequestEngine().GetVarA(), 10);

    const auto requests = server.Requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].body, "");
}

TEST_F (PosterTest, EveryOutcomeOfTheTransferIsLoggedAndNoneHangs)
{
    SilentServer silent;
    ClosingServer closing;
    RefusingPort refusing;

    struct Case
    {
        std::string url;
        std::vector<std::string> outcome;
        const char* pathSeen; // the last path the test server saw, or nullptr
        std::string detail;   // the start of libcurl's detail line after a failure, if it gives one
    };

    const auto port = [] (int p) { return "http://127.0.0.1:" + std::to_string (p) + "/api"; };
    const Case cases[] = {
        { server.Url ("/status/404"), { "Curl completed", "HTTP status: 404" }, "/status/404", "" },
        { server.Url ("/status/500"), { "Curl completed", "HTTP status: 500" }, "/status/500", "" },
        { server.Url ("/redirect"), { "Curl completed", "HTTP status: 200" }, "/target", "" },
        { server.Url ("/loop"), { "curl_easy_operation() failed", "Number of redirects hit maximum amount" }, "/loop", "Maximum (5) redirects followed" },
        { port (refusing.Port()), { "curl_easy_operation() failed", "Couldn't connect to server" }, nullptr, "Failed to connect to 127.0.0.1 port " + std::to_string (refusing.Port()) },
        { "", { "curl_easy_operation() failed", "URL using bad/illegal format or missing URL" }, nullptr, "" },
        { port (silent.Port()), { "curl_easy_operation() failed", "Timeout was reached" }, nullptr, "Operation timed out after " },
        { port (closing.Port()), { "curl_easy_operation() failed", "Server returned nothing (no headers, no data)" }, nullptr, "Empty reply from server" },
        // The handle is kept from block to block: after all of the above it posts as ever.
        { server.Url ("/api"), { "Curl completed", "HTTP status: 200" }, "/api", "" },
    };

    Start (server.Url ("/api"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("service: " + c.url);
        // An empty value needs a second comma: one trailing comma adds no cell.
        home.WriteConfigFile ("DC.csv", "Service," + c.url + (c.url.empty() ? "," : "") + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
        EXPECT_TRUE (processor->LoadAll());
        EXPECT_EQ (processor->GetRequestEngine().GetServiceUrl(), c.url);

        const auto start = juce::Time::getMillisecondCounter();
        const auto lines = RequestLines (Block ({ "B0 07 40" }));
        const auto elapsed = juce::Time::getMillisecondCounter() - start;

        // After the transfer: the outcome's lines, then libcurl's detail line if any.
        const auto done = std::find (lines.begin(), lines.end(), "curl_easy_perform DONE");
        ASSERT_NE (done, lines.end());
        std::vector<std::string> after (done + 1, lines.end());
        std::string detail;

        if (! c.detail.empty() && after.size() == c.outcome.size() + 1)
        {
            detail = after.back();
            after.pop_back();
        }

        EXPECT_EQ (after, c.outcome);
        EXPECT_EQ (detail.rfind (c.detail, 0), 0u) << detail;
        EXPECT_LT (elapsed, 10000u) << "a transfer ends by its 2 s time-out, generously counted: it never hangs";
        EXPECT_EQ (lastBlockEvents, 1) << "the event is still handed back";

        if (c.pathSeen != nullptr)
        {
            const auto requests = server.Requests();
            EXPECT_FALSE (requests.empty());
            EXPECT_EQ (requests.empty() ? "(none)" : requests.back().path, c.pathSeen);
        }
    }
}

TEST_F (PosterTest, OnlyTheLastEventOfABlockIsPosted)
{
    Start (server.Url ("/api"));

    const auto lines = Block ({ "B0 07 40", "90 3C 64", "B0 14 7F" });
    EXPECT_EQ (lastBlockEvents, 3);
    ASSERT_EQ (server.Requests().size(), 1u);
    EXPECT_EQ (server.Requests()[0].body, MuteBody (1));
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const std::string& l) { return l.rfind ("Inner Request: ", 0) == 0; }), 1);

    // A block whose last event maps to nothing posts nothing.
    const auto unmapped = Block ({ "B0 14 7F", "B0 03 05" });
    EXPECT_EQ (server.Requests().size(), 1u);
    EXPECT_EQ (RequestLines (unmapped), std::vector<std::string> {});
}

TEST_F (PosterTest, ConsecutivePostsReuseOneConnection)
{
    Start (server.Url ("/api"));
    Block ({ "B0 14 7F" });
    Block ({ "B0 07 40" });
    Block ({ "B0 4A 40" });
    ASSERT_EQ (server.Requests().size(), 3u);
    EXPECT_EQ (server.ConnectionCount(), 1u);
}

TEST_F (PosterTest, APasswordInTheServiceUrlIsUsedButNeverLogged)
{
    const auto url = "http://quillet:s3cret@127.0.0.1:" + std::to_string (server.Port()) + "/api";
    Start (url);
    const auto lines = RequestLines (Block ({ "B0 14 7F" }));
    EXPECT_NE (std::find (lines.begin(), lines.end(),
                          "Posting to: http://quillet:***@127.0.0.1:" + std::to_string (server.Port()) + "/api"),
               lines.end());
    EXPECT_EQ (processor->GetLogFile().loadFileAsString().indexOf ("s3cret"), -1);

    ASSERT_EQ (server.Requests().size(), 1u);
    EXPECT_EQ (server.Requests()[0].Header ("authorization"),
               "Basic " + juce::Base64::toBase64 ("quillet:s3cret").toStdString());
}

TEST_F (PosterTest, AnExpansionErrorIsLoggedAndTheBlockGoesOn)
{
    Start (server.Url ("/api"));
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + "1,Controller,22,-,Broken,0,-\n");
    home.WriteConfigFile ("Commands.csv", ExampleCommands() + "Broken,{0},0=Increment;;0=Negate\n");
    ASSERT_TRUE (processor->LoadAll());

    const auto lines = Block ({ "90 3C 64", "B0 16 01" });
    EXPECT_EQ (RequestLines (lines), std::vector<std::string> { "Request failed: Command transform data is invalid" });
    EXPECT_EQ (lastBlockEvents, 2);
    EXPECT_TRUE (server.Requests().empty());
}

TEST (HttpPosterTest, WithoutAHandleNothingIsSent)
{
    // A post outside a block has no handle, as when libcurl gives none.
    ScopedHome home;
    HttpSink server;
    ProcessorLog log;
    log.Open();
    BlockLog blockLog (log);
    HttpPoster poster (blockLog);

    const auto outcome = poster.Post (server.Url ("/api"), "inner", "body");
    blockLog.Flush();
    EXPECT_EQ (outcome.kind, RequestOutcome::Kind::noHandle);
    EXPECT_EQ (outcome.body, "body");
    EXPECT_EQ (ReadLogMessages (log.GetFile()), std::vector<std::string> { "NO CURL HANDLE!!!" });
    EXPECT_TRUE (server.Requests().empty());
}

TEST (HttpPosterTest, PostInProgressIsSeenFromAnotherThreadOnlyDuringTheTransfer)
{
    ScopedHome home;
    HttpSink server;
    ProcessorLog log;
    log.Open();
    BlockLog blockLog (log);
    HttpPoster poster (blockLog);
    EXPECT_FALSE (poster.IsPostInProgress());

    std::thread audio ([&] {
        poster.BeginBlock();
        poster.Post (server.Url ("/hold"), "inner", "body");
    });

    const auto held = RunMessageLoopUntil ([&] { return server.IsHolding(); });
    EXPECT_TRUE (held);
    EXPECT_TRUE (poster.IsPostInProgress());
    server.Release();
    audio.join();
    EXPECT_FALSE (poster.IsPostInProgress());
}

// Regression: libcurl turned a POST that met a 301 or 302 into a GET without body,
// and the message was lost while the log said "Curl completed".
TEST_F (PosterTest, RedirectsKeepThePostAndItsBodyExceptA303)
{
    struct Case
    {
        int code;
        const char* methodAtTarget;
        bool bodyAtTarget;
        const char* note; // the outcome's note, empty for none
    };

    const Case cases[] = {
        { 301, "POST", true, "" },
        { 302, "POST", true, "" },
        { 303, "GET", false, "303 See Other: followed as GET, without the body" },
        // The same handle posts on: the GET of the 303 must not stick to it.
        { 307, "POST", true, "" },
        { 308, "POST", true, "" },
    };

    Start (server.Url ("/api"));
    std::vector<RequestOutcome> outcomes;
    processor->SetRequestListener ([&] (const RequestOutcome& o) { outcomes.push_back (o); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        home.WriteConfigFile ("DC.csv", "Service," + server.Url ("/redirect/" + std::to_string (c.code)) + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
        EXPECT_TRUE (processor->LoadAll());
        outcomes.clear();
        const auto before = server.Requests().size();
        Block ({ "B0 07 40" });

        const auto requests = server.Requests();
        EXPECT_EQ (requests.size(), before + 2) << "the first location and the target";

        if (requests.size() != before + 2 || outcomes.size() != 1)
            continue;

        const auto& atTarget = requests.back();
        EXPECT_EQ (atTarget.path, "/target");
        EXPECT_EQ (atTarget.method, c.methodAtTarget);
        EXPECT_EQ (! atTarget.body.empty(), c.bodyAtTarget) << atTarget.body;

        if (c.bodyAtTarget)
        {
            EXPECT_EQ (atTarget.body, requests[before].body) << "the same body arrives";
        }

        EXPECT_EQ (outcomes[0].kind, RequestOutcome::Kind::posted);
        EXPECT_EQ (outcomes[0].httpStatus, 200);
        EXPECT_EQ (outcomes[0].error, c.note);
    }
}

// Regression: file://, dict:// and gopher:// URLs were "posted" with HTTP 0.
TEST_F (PosterTest, OnlyHttpAndHttpsAreEverUsed)
{
    Start (server.Url ("/api"));
    std::vector<RequestOutcome> outcomes;
    processor->SetRequestListener ([&] (const RequestOutcome& o) { outcomes.push_back (o); });

    for (const auto* url : { "file:///etc/hostname", "dict://127.0.0.1:9/d", "gopher://127.0.0.1:9/_x", "FILE:///etc/hostname" })
    {
        SCOPED_TRACE (url);
        home.WriteConfigFile ("DC.csv", std::string ("Service,") + url + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
        EXPECT_TRUE (processor->LoadAll());
        outcomes.clear();
        const auto lines = RequestLines (Block ({ "B0 07 40" }));

        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_EQ (outcomes[0].kind, RequestOutcome::Kind::failed);
        EXPECT_EQ (outcomes[0].httpStatus, 0);
        EXPECT_NE (outcomes[0].error.find ("protocol"), std::string::npos) << outcomes[0].error;
        EXPECT_NE (std::find (lines.begin(), lines.end(), "curl_easy_operation() failed"), lines.end());
    }
}

// Regression: the body went to libcurl without its length, so a NUL byte in a
// cell cut it short.
TEST_F (PosterTest, ABodyWithANulByteIsSentWhole)
{
    Start (server.Url ("/api"));
    home.WriteConfigFile ("Commands.csv", ExampleCommands() + std::string ("Nul,a\0b{0},0=Increment\n", 23));
    home.WriteConfigFile ("MidiMap.csv", ExampleMidiMap() + "1,Controller,22,-,Nul,0,-\n");
    ASSERT_TRUE (processor->LoadAll());

    Block ({ "B0 16 01" });
    ASSERT_EQ (server.Requests().size(), 1u);
    const auto fields = ParseMultipart (server.Requests()[0].body, "----WebKitFormBoundary");
    ASSERT_EQ (fields.count ("json"), 1u) << server.Requests()[0].body;
    EXPECT_EQ (fields.at ("json"), std::string ("a\0b2", 4));
}
