// The rules of the command file's optional request columns, DC.csv's Header keys
// and the URL helpers behind them.

#include "config/CommandRequest.h"
#include "config/RequestHeaders.h"
#include "config/ServiceUrl.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

TEST (CommandRequestCells, OldRowsAndDefaultCellsMeanAMultipartPostAndBadCellsSayWhatIsWrong)
{
    const CsvRow header { "Command", "Request", "Transform", "Method", "Url", "ContentType", "RequestFile" };
    const auto columns = CommandRequestColumns::Find (header);

    const auto read = [&] (const CsvRow& cells, CommandRequestCells& out) {
        // Request, Method, Url, ContentType, RequestFile; Command and Transform added.
        return ReadCommandRequestCells ({ "Cmd", cells[0], "0=Increment", cells[1], cells[2], cells[3], cells[4] }, columns, out);
    };

    struct Good
    {
        CsvRow cells;
        HttpMethod method;
        const char *url, *contentType, *requestFile;
    };

    const Good good[] = {
        { { "{{}}", "-", "-", "-", "-" }, HttpMethod::post, "", "", "" },
        { { "{{}}", "", "", "", "" }, HttpMethod::post, "", "", "" },
        { { "-", "GET", "/api?v={0}", "-", "-" }, HttpMethod::get, "/api?v={0}", "", "" },
        { { "", "DELETE", "http://h/x", "", "" }, HttpMethod::del, "http://h/x", "", "" },
        { { "{0}", "PUT", "-", "application/json", "-" }, HttpMethod::put, "", "application/json", "" },
        { { "-", "PATCH", "-", "text/plain; charset=utf-8", "body.json" }, HttpMethod::patch, "", "text/plain; charset=utf-8", "body.json" },
        { { "", "POST", "-", "-", "sub/body.json" }, HttpMethod::post, "", "", "sub/body.json" },
    };

    for (const auto& c : good)
    {
        CommandRequestCells cells;
        EXPECT_EQ (read (c.cells, cells), "") << "method cell: " << c.cells[1];
        EXPECT_EQ (cells.method, c.method) << c.cells[1];
        EXPECT_EQ (cells.url, c.url);
        EXPECT_EQ (cells.contentType, c.contentType);
        EXPECT_EQ (cells.requestFile, c.requestFile);
    }

    const std::pair<CsvRow, const char*> bad[] = {
        { { "x", "FETCH", "-", "-", "-" }, "Method must be POST, GET, PUT, PATCH or DELETE, not: FETCH" },
        { { "x", "get", "-", "-", "-" }, "Method must be POST, GET, PUT, PATCH or DELETE, not: get" },
        { { "x", "POST ", "-", "-", "-" }, "Method must be POST, GET, PUT, PATCH or DELETE, not: POST " },
        { { "{0}", "GET", "/x", "-", "-" }, "a GET request carries no body, so Request must be empty or -, not: {0}" },
        { { "-", "DELETE", "/x", "-", "b.json" }, "a DELETE request carries no body, so RequestFile must be empty or -" },
        { { "{0}", "-", "-", "-", "b.json" }, "the request comes from RequestFile b.json, so Request must be empty or -" },
        { { "{0}", "-", "-", "text/plain\rX-Evil: 1", "-" }, "ContentType must be one line of text without control characters" },
    };

    for (const auto& [cells, problem] : bad)
    {
        CommandRequestCells out;
        EXPECT_EQ (read (cells, out), problem);
    }

    // A file without the columns: every row is the default, whatever its Request.
    CommandRequestCells cells;
    EXPECT_EQ (ReadCommandRequestCells ({ "Cmd", "-", "0=Increment" }, CommandRequestColumns::Find ({ "Command", "Request", "Transform" }), cells), "");
    EXPECT_EQ (cells.method, HttpMethod::post);
    EXPECT_TRUE (cells.url.empty() && cells.contentType.empty() && cells.requestFile.empty());
}

TEST (CommandRequestCells, RequestFilesAreReadWholeOrNamedWhenTheyCannotBe)
{
    TempFolder folder;
    const auto path = folder.Path() + "/body.json";
    const std::string text = "{{\r\n  \"a\": {0},\n  \"b\": [1, 2]\n}}\n";
    WriteFile (path, text);

    std::string read;
    EXPECT_EQ (ReadRequestFile (path, read), "");
    EXPECT_EQ (read, text) << "byte for byte, line ends and commas included";

    EXPECT_EQ (ReadRequestFile (folder.Path() + "/none.json", read), "Request file does not exist at: " + folder.Path() + "/none.json");
    EXPECT_EQ (ReadRequestFile (folder.Path(), read), "Request file is a folder, not a file: " + folder.Path());

    WriteFile (path, std::string (kMaxRequestFileBytes + 1, 'x'));
    EXPECT_EQ (ReadRequestFile (path, read), "Request file is larger than 1 MB: " + path);
}

TEST (CommandRequestCells, JsonContentTypesAreKnownWhateverTheirCaseAndParameters)
{
    for (const auto* json : { "application/json", "Application/JSON", " application/json ; charset=utf-8", "application/vnd.api+json", "application/merge-patch+json" })
        EXPECT_TRUE (IsJsonContentType (json)) << json;

    for (const auto* other : { "", "text/plain", "application/jsonl", "application/x-json-stream", "json" })
        EXPECT_FALSE (IsJsonContentType (other)) << other;
}

TEST (HeaderSettings, NamesAreTokensOriginsAreOriginsAndProblemsNeverShowTheValue)
{
    struct Case
    {
        const char* key;
        const char* value;
        const char* problem;
        const char *origin, *name; // when there is no problem
    };

    const Case cases[] = {
        { "Header:Authorization", "Bearer s3cret", "", "", "Authorization" },
        { "Header:X-Api-Key@https://Lights.Local", "s3cret", "", "https://lights.local:443", "X-Api-Key" },
        { "Header:X-Api-Key@http://192.168.1.60:8080/", "s3cret", "", "http://192.168.1.60:8080", "X-Api-Key" },
        { "Header:", "s3cret", "Header:: \"\" is not a header name (letters, digits and !#$%&'*+-.^_`|~ only)", "", "" },
        { "Header:X Key", "s3cret", "Header:X Key: \"X Key\" is not a header name (letters, digits and !#$%&'*+-.^_`|~ only)", "", "" },
        { "Header:X:Key", "s3cret", "Header:X:Key: \"X:Key\" is not a header name (letters, digits and !#$%&'*+-.^_`|~ only)", "", "" },
        { "Header:content-type", "s3cret", "Header:content-type: Quillet sets Content-Type itself; give a command's content type in the ContentType column of the command file", "", "" },
        { "Header:Host", "s3cret", "Header:Host: Quillet sets Host itself", "", "" },
        { "Header:X-Key@ftp://h", "s3cret", "Header:X-Key@ftp://h: \"ftp://h\" is not an origin such as https://192.168.1.60:8443 (http or https, a host, a port if not the usual one, no path)", "", "" },
        { "Header:X-Key@http://h/api", "s3cret", "Header:X-Key@http://h/api: \"http://h/api\" is not an origin such as https://192.168.1.60:8443 (http or https, a host, a port if not the usual one, no path)", "", "" },
        { "Header:X-Key@http://u:p@h", "s3cret", "Header:X-Key@http://u:p@h: \"http://u:p@h\" is not an origin such as https://192.168.1.60:8443 (http or https, a host, a port if not the usual one, no path)", "", "" },
        { "Header:X-Key@h:80", "s3cret", "Header:X-Key@h:80: \"h:80\" is not an origin such as https://192.168.1.60:8443 (http or https, a host, a port if not the usual one, no path)", "", "" },
        { "Header:X-Key", "", "Header:X-Key has an empty value", "", "" },
        { "Header:X-Key", "s3cret\rX-Evil: 1", "Header:X-Key: the value holds a control character (such as a line break)", "", "" },
    };

    for (const auto& c : cases)
    {
        HeaderSetting setting;
        const auto problem = ReadHeaderSetting (c.key, c.value, setting);
        EXPECT_EQ (problem, c.problem) << c.key;
        EXPECT_EQ (problem.find ("s3cret"), std::string::npos) << "a problem never shows the value";

        if (*c.problem == '\0')
        {
            EXPECT_EQ (setting.origin, c.origin) << c.key;
            EXPECT_EQ (setting.name, c.name) << c.key;
            EXPECT_EQ (setting.value, c.value) << c.key;
        }
    }
}

TEST (HeaderSettings, EachOriginGetsItsOwnHeadersAndOnlyTheServicesOriginItsTlsSettings)
{
    const TlsSettings tls { "/etc/mixer.pem", false };
    const OriginSettings settings ("https://mixer.local/api/json", tls,
                                   { { "", "Authorization", "Bearer a" },
                                     { "http://127.0.0.1:9000", "X-Api-Key", "b" },
                                     { "", "X-Trace", "c" } });

    EXPECT_EQ (settings.ServiceOrigin(), "https://mixer.local:443");
    ASSERT_EQ (settings.HeadersFor ("https://mixer.local:443").size(), 2u);
    EXPECT_EQ (settings.HeadersFor ("https://mixer.local:443")[0].line, "Authorization: Bearer a");
    EXPECT_EQ (settings.HeadersFor ("https://mixer.local:443")[0].masked, "Authorization: ***");
    EXPECT_EQ (settings.HeadersFor ("https://mixer.local:443")[1].line, "X-Trace: c");
    ASSERT_EQ (settings.HeadersFor ("http://127.0.0.1:9000").size(), 1u);
    EXPECT_EQ (settings.HeadersFor ("http://127.0.0.1:9000")[0].line, "X-Api-Key: b");
    EXPECT_TRUE (settings.HeadersFor ("http://mixer.local:80").empty()) << "another scheme and port is another origin";
    EXPECT_TRUE (settings.HeadersFor ("").empty());

    EXPECT_EQ (settings.TlsFor ("https://mixer.local:443"), tls);
    EXPECT_EQ (settings.TlsFor ("https://other.local:443"), TlsSettings {}) << "a weaker check never reaches another host";
}

TEST (UrlRules, OriginsAreReadAsLibcurlReadsTheUrl)
{
    const std::pair<const char*, const char*> cases[] = {
        { "http://127.0.0.1:8080/api/json", "http://127.0.0.1:8080" },
        { "HTTPS://Mixer.Local/api", "https://mixer.local:443" },
        { "http://mixer.local:80/x?y#z", "http://mixer.local:80" },
        { "http://user:pw@mixer.local/x", "http://mixer.local:80" },
        { "http://[::1]:8080/", "http://[::1]:8080" },
        { "mixer.local/api", "http://mixer.local:80" },
        // Where libcurl connects for texts that parsers read differently.
        { "http://evil.example\\@mixer.local/", "http://mixer.local:80" },
        { "http://a.example#@b.example/", "http://a.example:80" },
        { "ftp://mixer.local/", "" },
        { "", "" },
    };

    for (const auto& [url, origin] : cases)
        EXPECT_EQ (UrlOrigin (url), origin) << url;

    EXPECT_EQ (UrlSchemeAndAuthority ("http://u:p@h:1/a?b"), "http://u:p@h:1");
    EXPECT_EQ (UrlSchemeAndAuthority ("h:1?b"), "h:1");

    std::string encoded;
    AppendPercentEncoded (encoded, "a b&c/d-._~\xC3\xA9%");
    EXPECT_EQ (encoded, "a%20b%26c%2Fd-._~%C3%A9%25");
}
