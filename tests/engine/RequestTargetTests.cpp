// Where and how a command's request goes: its method, URL and content type, and
// what its body becomes.

#include "engine/RequestEngine.h"
#include "helpers/EngineFixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace
{
const char* const kService = "http://user:pw@mixer.local:8080/api/json?x=1";
const char* const kHeader = "Command,Request,Transform,Method,Url,ContentType\n";

// An engine whose map sends controller 20 on channel 1 (Param1 7) to the command Cmd.
struct TargetFixture
{
    explicit TargetFixture (const std::string& commandRow, const std::string& boundary = "--b\r\n{}\r\n--b--")
    {
        engine.Install (CsvTable::FromRows (CsvReadRowsFromText (std::string (kMapHeader) + "1,Controller,20,-,Cmd,7,-\n")),
                        CsvTable::FromRows (CsvReadRowsFromText (kHeader + commandRow + "\n")), boundary, kService);
    }

    bool Build (int value)
    {
        std::string action;
        inner = body = "(untouched)";
        return engine.BuildRequest (juce::MidiMessage::controllerEvent (1, 20, value), action, inner, body, target);
    }

    RequestEngine engine;
    RequestTarget target;
    std::string inner, body;
};
} // namespace

TEST (RequestTarget, EachCommandGoesWhereItsCellsSayWithTheBodyItsMethodAndContentTypeGive)
{
    struct Case
    {
        const char* row;
        HttpMethod method;
        const char* url;
        bool commandUrl;
        const char *contentType, *inner, *body, *shown;
    };

    const Case cases[] = {
        // Cells at their defaults: the multipart POST to the Service URL.
        { "Cmd,{{\"v\":{0}}},0=Increment,-,-,-", HttpMethod::post, kService, false, "", "{\"v\":65}", "--b\r\n{\"v\":65}\r\n--b--", "" },
        { "Cmd,{{\"v\":{0}}},0=Increment,,,,", HttpMethod::post, kService, false, "", "{\"v\":65}", "--b\r\n{\"v\":65}\r\n--b--", "" },
        // A content type: the request is the whole body.
        { "Cmd,{{\"v\":{0}}},0=Increment,PUT,/lights/{1}/state,application/json", HttpMethod::put,
          "http://user:pw@mixer.local:8080/lights/7/state", true, "application/json", "{\"v\":65}", "{\"v\":65}",
          "PUT http://user:***@mixer.local:8080/lights/7/state" },
        { "Cmd,v={0},0=Increment,PATCH,-,text/plain", HttpMethod::patch, kService, false, "text/plain", "v=65", "v=65",
          "PATCH http://user:***@mixer.local:8080/api/json?x=1" },
        // Without one, a PUT still carries the multipart envelope.
        { "Cmd,{0},0=Increment,PUT,-,-", HttpMethod::put, kService, false, "", "65", "--b\r\n65\r\n--b--",
          "PUT http://user:***@mixer.local:8080/api/json?x=1" },
        // GET and DELETE carry no body: the Boundary does not apply.
        { "Cmd,-,0=Increment,GET,/set?ch={1}&v={0},-", HttpMethod::get, "http://user:pw@mixer.local:8080/set?ch=7&v=65", true, "",
          "", "", "GET http://user:***@mixer.local:8080/set?ch=7&v=65" },
        { "Cmd,,0=Increment,DELETE,https://other.local/cue/{1},-", HttpMethod::del, "https://other.local/cue/7", true, "", "", "",
          "DELETE https://other.local/cue/7" },
        // A POST to a URL of its own is not the default either.
        { "Cmd,{0},0=Increment,-,http://other.local/x,-", HttpMethod::post, "http://other.local/x", true, "", "65", "--b\r\n65\r\n--b--",
          "POST http://other.local/x" },
    };

    for (const auto& c : cases)
    {
        TargetFixture fixture (c.row);
        ASSERT_TRUE (fixture.Build (64)) << c.row;
        EXPECT_EQ (fixture.target.method, c.method) << c.row;
        EXPECT_EQ (fixture.target.url, c.url) << c.row;
        EXPECT_EQ (fixture.target.commandUrl, c.commandUrl) << c.row;
        EXPECT_EQ (fixture.target.contentType, c.contentType) << c.row;
        EXPECT_EQ (fixture.inner, c.inner) << c.row;
        EXPECT_EQ (fixture.body, c.body) << c.row;
        EXPECT_EQ (DescribeTarget (fixture.target), c.shown) << c.row;
        EXPECT_EQ (fixture.engine.GetStateFlags(), StateFlags {}) << "no step here sets a flag";
    }
}

TEST (RequestTarget, ItemsInAUrlArePercentEncodedAfterTheirFormatOptions)
{
    TargetFixture fixture ("Cmd,-,0=Increment,GET,/x,-");
    const std::vector<std::string> items { "a b&c/d", "\xC3\xA9?#" };

    const std::pair<const char*, const char*> cases[] = {
        { "/p/{0}?q={1}", "http://user:pw@mixer.local:8080/p/a%20b%26c%2Fd?q=%C3%A9%3F%23" },
        { "/p/{0:*>9}", "http://user:pw@mixer.local:8080/p/%2A%2Aa%20b%26c%2Fd" },
        { "/p/{0:.2}", "http://user:pw@mixer.local:8080/p/a%20" },
        { "/{{literal}}/{}-{}", "http://user:pw@mixer.local:8080/{literal}/a%20b%26c%2Fd-%C3%A9%3F%23" },
        { "HTTPS://other.local:8443/{1}", "HTTPS://other.local:8443/%C3%A9%3F%23" },
    };

    for (const auto& [url, expected] : cases)
        EXPECT_EQ (fixture.engine.FormatUrl (url, items), expected) << url;
}

TEST (RequestTarget, AUrlThatCannotBeMadeFailsTheExpansionInsteadOfGoingElsewhere)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Cmd,-,0=Increment,GET,{0},-", "the Url \"65\" is neither a path starting with / nor an http or https URL" },
        { "Cmd,-,0=Increment,GET,ftp://h/{0},-", "the Url \"ftp://h/65\" is neither a path starting with / nor an http or https URL" },
        { "Cmd,-,0=Increment,GET,gopher://u:secret@h/{0},-", "the Url \"gopher://u:***@h/65\" is neither a path starting with / nor an http or https URL" },
        { "Cmd,-,2=GetState(0);3=GetState(1),GET,/x,-", "the steps leave 4 items, but a Url is formatted with 2 or 3" },
        { "Cmd,-,0=Increment,GET,/{2},-", "argument not found" },
        { "Cmd,-,0=Increment,GET,/{0:>5000},-", "width or precision above 4096 in a format field" },
        { "Cmd,-,0=Increment,GET,/{0:{1}},-", "width is not integer" },
        { "Cmd,-,0=Increment,FETCH,/x,-", "Method must be POST, GET, PUT, PATCH or DELETE, not: FETCH" },
    };

    for (const auto& [row, error] : cases)
    {
        TargetFixture fixture (row);
        EXPECT_EQ (ErrorOf ([&] { fixture.Build (64); }), error) << row;
        EXPECT_EQ (ErrorOf ([&] {
                       std::string action, inner, body;
                       fixture.engine.PreviewRequest (juce::MidiMessage::controllerEvent (1, 20, 64), action, inner, body);
                   }),
                   error)
            << "the table's preview fails alike: " << row;
    }

    // A path needs a Service URL to stand behind.
    RequestEngine engine;
    engine.Install ({}, {}, {}, "");
    EXPECT_EQ (ErrorOf ([&] { engine.FormatUrl ("/x", { "1", "2" }); }), "the Url /x is a path, but there is no Service URL to put it behind");
}

TEST (RequestTarget, InternalActionsAndPreviewsGoToTheServiceUrl)
{
    RequestEngine engine;
    engine.Install (CsvTable::FromRows (CsvReadRowsFromText (std::string (kMapHeader) + "1,Controller,20,-,_SetVarA,5,-\n")),
                    CsvTable::FromRows (CsvReadRowsFromText (std::string (kHeader) + "Boundary,-,-,-,-,-\n")), "", kService);

    RequestTarget target;
    target.method = HttpMethod::put;
    target.commandUrl = true;
    std::string action, inner, body;
    ASSERT_TRUE (engine.BuildRequest (juce::MidiMessage::controllerEvent (1, 20, 1), action, inner, body, target));
    EXPECT_TRUE (target.IsDefault()) << "an internal action posts its empty request as ever";
    EXPECT_EQ (target.url, kService);
    EXPECT_EQ (engine.GetVarA(), 5);
}
