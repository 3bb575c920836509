// The configuration check against small configurations, each case with every
// finding it must give, in order, and nothing else.

#include "check/ConfigurationCheck.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace
{
const std::string kMapHeader = "Channel,Type,Controller #,Value,Action,Param1,Param2\n";
const std::string kCommandHeader = "Command,Request,Transform\n";
const std::string kBoundary = "Boundary,--b\\r\\n{}\\r\\n--b--\\r\\n,-\n";

struct Case
{
    const char* name;
    std::string commands;              // after the header and the Boundary row; "" for the example
    std::string map;                   // after the header; "" for one row per command of the case
    std::vector<std::string> findings; // "<file>:<line>: ...", files by their names
    std::string service = "http://127.0.0.1:9/api";
};

// The command names of a command file text, in order.
std::vector<std::string> Names (const std::string& commands)
{
    std::vector<std::string> names;
    std::size_t start = 0;

    while (start < commands.size())
    {
        const auto end = commands.find ('\n', start);
        names.push_back (commands.substr (start, commands.find (',', start) - start));
        start = end == std::string::npos ? commands.size() : end + 1;
    }

    return names;
}

std::vector<std::string> Check (const ScopedHome& home, const Case& c)
{
    const auto folder = home.ConfigFolder() + "/";
    std::string map = c.map;

    if (map.empty())
        for (std::size_t i = 0; i < Names (c.commands).size(); ++i)
            map += "1,Controller," + std::to_string (i) + ",-," + Names (c.commands)[i] + ",0,-\n";

    WriteFile (folder + "Commands.csv", c.commands.empty() ? ExampleCommands() : kCommandHeader + kBoundary + c.commands);
    WriteFile (folder + "MidiMap.csv", c.commands.empty() && c.map.empty() ? ExampleMidiMap() : kMapHeader + map);
    WriteFile (folder + "DC.csv", "Service," + c.service + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
    // The outer structure of a certificate, which is what is checked.
    WriteFile (folder + "device.pem", "-----BEGIN CERTIFICATE-----\nMAUwAwIBAQ==\n-----END CERTIFICATE-----\n");

    std::vector<std::string> findings;

    for (const auto& problem : CheckConfiguration (folder + "DC.csv"))
    {
        auto text = problem.ToString();
        EXPECT_EQ (text.rfind (folder, 0), 0u) << text;
        text = text.substr (folder.size());

        for (auto at = text.find (folder); at != std::string::npos; at = text.find (folder))
            text.replace (at, folder.size() - 1, "FOLDER");

        findings.push_back (text);
    }

    return findings;
}

std::string Repeat (const std::string& text, int times)
{
    std::string repeated;

    for (int i = 0; i < times; ++i)
        repeated += text;

    return repeated;
}
} // namespace

TEST (ConfigurationCheck, FindsWhatFailsAtShowTimeAndWarnsAboutWhatIsLikelyWrong)
{
    const Case cases[] = {
        { "the example is clean", "", "", {} },

        // Items: the steps of a command can only read the items that exist there.
        { "steps that read items that never exist",
          "T,{0},2=Negate\nU,{0},5=Increment\nV,{0},2=SetState(0);3=Negate\nOk,{0}{2},2=GetState(1);2=Negate\n",
          "",
          { "Commands.csv:3: command T, step \"2=Negate\": reads item 2, but there are only 2 items at this step",
            "Commands.csv:4: command U, step \"5=Increment\": reads item 5, but there are only 2 items at this step",
            "Commands.csv:5: command V, step \"2=SetState(0)\": reads item 2, but there are only 2 items at this step",
            "Commands.csv:5: command V, step \"3=Negate\": reads item 3, but there are only 2 items at this step" } },
        { "steps that do not parse or are unknown",
          "Mute,{0},0=Negate;;0=Negate\nFader,{0},0=Fade\nFreq,{0},0=GetState(99)\nKnob,{0},0=MidiControllerValueTransform(1)\nDash,{0},-\nMany,{0},2=GetState(0);3=GetState(1)\n",
          "",
          { "Commands.csv:3: command Mute, step \"\": Command transform data is invalid",
            "Commands.csv:4: command Fader, step \"0=Fade\": unknown step name \"Fade\" (it would blank its item)",
            "Commands.csv:5: command Freq, step \"0=GetState(99)\": the state index is not a number from 0 to 98",
            "Commands.csv:6: command Knob, step \"0=MidiControllerValueTransform(1)\": needs 2 or 5 numbers, found 1",
            "Commands.csv:7: command Dash, step \"-\": Command transform data is invalid",
            "Commands.csv:8: command Many: the steps leave 4 items, so the inner request is always empty" } },

        // Values: the steps run for every Value 0 to 127 with the map's Param1 values.
        { "a result that is not finite for some value",
          "Nan,{0},0=MidiControllerValueTransform(0 1 2 3 0)\nLate,{0},0=MidiControllerValueTransform(0 1 2 3 -0.001)\nFine,{0},0=MidiControllerValueTransform(0 1 2 3 12)\n",
          "",
          { "Commands.csv:3: command Nan: the steps fail for Value 0 and Param1 0: Command transform step \"0=MidiControllerValueTransform(0 1 2 3 0)\" gives -nan, which is not a finite number",
            "Commands.csv:4: command Late: the steps fail for Value 2 and Param1 0: Command transform step \"0=MidiControllerValueTransform(0 1 2 3 -0.001)\" gives inf, which is not a finite number" } },
        { "a step that fails only for a Param1 a map row gives",
          "Freq,{0},1=MidiControllerValueToFreq\n",
          "1,Controller,1,-,Freq,5,-\n1,Controller,2,-,Freq,1000,-\n",
          { "Commands.csv:3: command Freq: the steps fail for Value 0 and Param1 1000: Command transform step \"1=MidiControllerValueToFreq\" gives a frequency beyond the int range" } },

        // Texts: what the posting path refuses, by the posting path's own rules.
        { "Request and Boundary fields beyond the bounds",
          "Wide,{0:>5000},0=Negate\nFill,{0:}>9999},0=Negate\nHuge," + Repeat ("{0:>4096}", 257) + ",0=Negate\nLong," + Repeat ("{0}", 350000) + ",0=Increment\nArg,{{\"m\":{3}}},2=GetState(0)\n",
          "",
          { "Commands.csv:3: command Wide: the Request text is refused with 2 items: width or precision above 4096 in a format field",
            "Commands.csv:4: command Fill: the Request text is refused with 2 items: width or precision above 4096 in a format field",
            "Commands.csv:5: command Huge: the Request text is refused with 2 items: the request would be 1052672 bytes, above the bound of 1048576 bytes",
            "Commands.csv:6: command Long: with the longest items the steps make, the request would be 1050000 bytes, above the bound of 1048576 bytes",
            "Commands.csv:7: command Arg: the Request text is refused with 3 items: argument not found" } },
        { "a Service the posting path cannot use",
          "",
          "",
          { "DC.csv:1: the Service URL is empty, so every post would fail" },
          "," },
        { "a Service with another scheme",
          "",
          "",
          { "DC.csv:1: the Service URL gopher://user:***@127.0.0.1:25/_x uses \"gopher\": only http,https are sent" },
          "gopher://user:pw@127.0.0.1:25/_x" },
        { "TLS keys that cannot be used",
          "",
          "",
          { "DC.csv:2: TlsVerifyHost must be yes or no, not: maybe",
            "DC.csv:3: CA file does not exist at: /nonexistent/device.pem" },
          "https://127.0.0.1:9/api\nTlsVerifyHost,maybe\nCaFile,/nonexistent/device.pem" },
        { "TLS keys that are fine",
          "",
          "",
          {},
          "https://127.0.0.1:9/api\nTlsVerifyHost,no\nCaFile,device.pem" },
        { "TLS keys read loosely before, and a CA file that holds no certificate",
          "",
          "",
          { "DC.csv:2: TlsVerifyHost must be yes or no, not:  NO",
            "DC.csv:3: CA file FOLDER/MidiMap.csv: it holds no certificate (-----BEGIN CERTIFICATE----- ... -----END CERTIFICATE-----)" },
          "https://127.0.0.1:9/api\nTlsVerifyHost, NO\nCaFile,MidiMap.csv" },
        { "a CA file for a service without TLS",
          "",
          "",
          { "DC.csv:2: warning: CaFile is set, but the Service URL is not https, so it is not used" },
          "http://127.0.0.1:9/api\nCaFile,device.pem" },

        // Warnings.
        { "rows that never act, Actions without a command, unused commands",
          "Mute,{0},0=Negate\nFader,{0},0=Negate\nSpare,{0},0=Negate\n",
          "1,Controller,20,-,Mute,0,-\n1,Controller,20,127,Fader,0,-\n1,Controller,21,5,Fader,0,-\n1,Controller,21,5,Mute,0,-\n1,Controller,21,-,Mute,0,-\n2,Controller,20,127,Mutt,0,-\n2,Controller,21,-,_SetVarA,1,-\n",
          { "Commands.csv:5: warning: command Spare is not used by any map row",
            "MidiMap.csv:3: warning: this row never acts: the row at line 2 matches every message it matches",
            "MidiMap.csv:5: warning: this row never acts: the row at line 4 matches every message it matches",
            "MidiMap.csv:7: warning: the Action \"Mutt\" names no command, so this row sends nothing" } },
        { "a request that is not JSON",
          "Json,{{\"a\":{0}}},0=Negate\nBroken,{{\"a\":{0},0=Negate\nQuotes,{{'a':{0}}},0=Negate\nPlain,a={0},0=Negate\n",
          "",
          { "Commands.csv:4: warning: command Broken: the request {\"a\":0 is not valid JSON (at byte 7: syntax error while parsing object - unexpected end of input; expected '}')",
            "Commands.csv:5: warning: command Quotes: the request {'a':0} is not valid JSON (at byte 2: syntax error while parsing object key - invalid literal; expected string literal)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedHome home;
        EXPECT_EQ (Check (home, c), c.findings);
    }
}

TEST (ConfigurationCheck, TheBoundaryTextIsCheckedOnItsOwn)
{
    struct BoundaryCase
    {
        std::string row;
        std::vector<std::string> findings;
    };

    const BoundaryCase cases[] = {
        { "Boundary,--b\\r\\n{}\\r\\n--b--,-\n", {} },
        { "Boundary,,-\n", { "Commands.csv:2: warning: the Boundary text does not end with the closing delimiter of multipart (its last line should be the boundary followed by \"--\"); strict servers refuse such bodies" } },
        { "Boundary,--b\\r\\n{}\\r\\n--b,-\n", { "Commands.csv:2: warning: the Boundary text does not end with the closing delimiter of multipart (its last line should be the boundary followed by \"--\"); strict servers refuse such bodies" } },
        { "Boundary,{1}--,-\n", { "Commands.csv:2: the Boundary text is refused: argument not found" } },
        { "Boundary,{:>9000}--,-\n", { "Commands.csv:2: the Boundary text is refused: width or precision above 4096 in a format field" } },
        { "", { "Commands.csv: Now row found with a value of Boundary in column named: Command" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        ScopedHome home;
        const auto folder = home.ConfigFolder() + "/";
        WriteFile (folder + "Commands.csv", kCommandHeader + c.row + "Mute,{0},0=Negate\n");
        WriteFile (folder + "MidiMap.csv", kMapHeader + "1,Controller,20,-,Mute,0,-\n");
        WriteFile (folder + "DC.csv", "Service,http://127.0.0.1:9/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");

        std::vector<std::string> findings;
        for (const auto& problem : CheckConfiguration (folder + "DC.csv"))
            findings.push_back (problem.ToString().substr (folder.size()));

        EXPECT_EQ (findings, c.findings);
    }
}

TEST (ConfigurationCheck, TheRequestColumnsAndHeaderKeysAreCheckedAsTheLoaderAndThePostingPathUseThem)
{
    struct RequestCase
    {
        const char* name;
        std::string commands; // after the header and the Boundary row (line 2), from line 3
        std::vector<std::string> findings;
        std::string extraKeys = {};
    };

    const RequestCase cases[] = {
        { "requests of their own that work",
          "A,-,0=Increment,GET,/x?v={0}&p={1},-,-\nB,{{\"a\":{0}}},0=Increment,PUT,http://h/{1},application/json,-\n"
          "C,-,0=Increment,PATCH,-,application/vnd.api+json,body.json\nD,v={0},0=Increment,POST,-,text/plain,-\n",
          {},
          "Header:Authorization,Bearer s3cret\nHeader:X-Key@https://h:8443,s3cret\n" },
        { "cells the loader refuses, also in a repeated row",
          "A,x,0=Increment,FETCH,-,-,-\nB,{0},0=Increment,GET,/x,-,-\nC,{0},0=Increment,PUT,-,-,missing.json\nD,-,0=Increment,PUT,-,-,missing.json\n"
          "E,-,0=Increment,DELETE,/x,application/json,-\nE,-,0=Increment,Get,/x,-,-\n",
          { "Commands.csv:2: warning: the Boundary text does not end with the closing delimiter of multipart (its last line should be the boundary followed by \"--\"); strict servers refuse such bodies",
            "Commands.csv:3: Method must be POST, GET, PUT, PATCH or DELETE, not: FETCH",
            "Commands.csv:4: a GET request carries no body, so Request must be empty or -, not: {0}",
            "Commands.csv:5: the request comes from RequestFile missing.json, so Request must be empty or -",
            "Commands.csv:6: Request file does not exist at: FOLDER/missing.json",
            "Commands.csv:7: warning: command E: a DELETE request carries no body, so its ContentType is not sent",
            "Commands.csv:8: Method must be POST, GET, PUT, PATCH or DELETE, not: Get" } },
        { "Urls that cannot be made",
          "A,-,0=Increment,GET,{0},-,-\nB,-,0=Increment,GET,ftp://h/{1},-,-\nC,-,0=Increment,GET,/{3},-,-\nD,-,0=MidiControllerValueToFreq,GET,/{0:>4000}{0:>4000},-,-\n",
          { "Commands.csv:3: command A: the Url is refused: the Url \"65\" is neither a path starting with / nor an http or https URL",
            "Commands.csv:4: command B: the Url is refused: the Url \"ftp://h/0\" is neither a path starting with / nor an http or https URL",
            "Commands.csv:5: command C: the Url is refused: argument not found" } },
        { "a JSON content type with a body that is not JSON",
          "A,{{\"a\":{0},0=Increment,PUT,-,application/json,-\nB,{{'a':{0}}},0=Increment,POST,-,Application/Merge-Patch+JSON,-\n"
          "C,-,0=Increment,PATCH,-,application/json,bad.json\nD,{{\"a\":{0},0=Increment,POST,-,text/plain,-\n",
          { "Commands.csv:3: command A: the request {\"a\":65 is not valid JSON (at byte 8: syntax error while parsing object - unexpected end of input; expected '}'), but its ContentType is application/json",
            "Commands.csv:4: command B: the request {'a':65} is not valid JSON (at byte 2: syntax error while parsing object key - invalid literal; expected string literal), but its ContentType is Application/Merge-Patch+JSON",
            "Commands.csv:5: command C: the request {\"a\": 65,} is not valid JSON (at byte 10: syntax error while parsing object key - unexpected '}'; expected string literal), but its ContentType is application/json",
            "Commands.csv:6: warning: command D: the request {\"a\":65 is not valid JSON (at byte 8: syntax error while parsing object - unexpected end of input; expected '}')" } },
        { "Header keys that cannot be used, never with their values",
          "A,-,0=Increment,GET,/x,-,-\n",
          { "DC.csv:4: Header:X Key: \"X Key\" is not a header name (letters, digits and !#$%&'*+-.^_`|~ only)",
            "DC.csv:5: Header:X-Key@ftp://h: \"ftp://h\" is not an origin such as https://192.168.1.60:8443 (http or https, a host, a port if not the usual one, no path)",
            "DC.csv:6: Header:Content-Type: Quillet sets Content-Type itself; give a command's content type in the ContentType column of the command file" },
          "Header:X Key,s3cret\nHeader:X-Key@ftp://h,s3cret\nHeader:Content-Type,s3cret\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedHome home;
        const auto folder = home.ConfigFolder() + "/";
        std::string map = kMapHeader;

        for (const auto& name : Names (c.commands))
            map += "1,Controller," + std::to_string (map.size()) + ",-," + name + ",0,-\n";

        WriteFile (folder + "body.json", "{{\"a\": {0}, \"b\": [1, 2]}}");
        WriteFile (folder + "bad.json", "{{\"a\": {0},}}");
        WriteFile (folder + "Commands.csv", "Command,Request,Transform,Method,Url,ContentType,RequestFile\nBoundary,-,-,-,-,-,-\n" + c.commands);
        WriteFile (folder + "MidiMap.csv", map);
        WriteFile (folder + "DC.csv", "Service,http://127.0.0.1:9/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n" + c.extraKeys);

        std::vector<std::string> findings;

        for (const auto& problem : CheckConfiguration (folder + "DC.csv"))
        {
            auto text = problem.ToString().substr (folder.size());
            EXPECT_EQ (text.find ("s3cret"), std::string::npos) << "a header's value is never shown";

            for (auto at = text.find (folder); at != std::string::npos; at = text.find (folder))
                text.replace (at, folder.size() - 1, "FOLDER");

            findings.push_back (text);
        }

        EXPECT_EQ (findings, c.findings);
    }
}

TEST (ConfigurationCheck, OnlyErrorsCount)
{
    using Severity = ConfigurationProblem::Severity;
    EXPECT_FALSE (HasErrors ({}));
    EXPECT_FALSE (HasErrors ({ { "f", 1, "w", Severity::warning } }));
    EXPECT_TRUE (HasErrors ({ { "f", 1, "w", Severity::warning }, { "f", 0, "e", Severity::error } }));
    EXPECT_EQ ((ConfigurationProblem { "f", 0, "e", Severity::error }.ToString()), "f: e");
    EXPECT_EQ ((ConfigurationProblem { "f", 3, "w", Severity::warning }.ToString()), "f:3: warning: w");
}
