// Posting to an https device that made its own certificate: a local TLS server
// with a certificate openssl makes for the test.

#include "common/HttpSink.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

using quillet::QuilletAudioProcessor;
using namespace quillet;
using namespace quillet::test;
using namespace quillet::tools;

namespace
{
// True if part occurs anywhere in text; an empty part always matches.
bool Contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

// A self-signed certificate and its key, made by openssl for the subject
// alternative name given ("IP:127.0.0.1", or another host's name).
struct Certificate
{
    // The contents of the two PEM files, not their paths.
    std::string certificatePem, keyPem;
};

// Runs "openssl req -x509" to make an EC P-256 key without a passphrase (-nodes) and a certificate
// for it. The certificate is valid for two days, has the given CN and subject alternative name,
// and is written as name.pem and name.key into the folder. It returns their text.
Certificate MakeCertificate (const TempFolder& folder, const std::string& name, const std::string& subjectAltName)
{
    const auto cert = folder.Path() + "/" + name + ".pem";
    const auto key = folder.Path() + "/" + name + ".key";
    juce::ChildProcess openssl;
    const juce::StringArray args { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                   "-nodes", "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + subjectAltName,
                                   "-keyout", key, "-out", cert };

    // The || chain checks the exit code only once openssl has started and finished within 30 s.
    // Any failure throws and includes openssl's output.
    if (! openssl.start (args) || ! openssl.waitForProcessToFinish (30000) || openssl.getExitCode() != 0)
        throw std::runtime_error ("openssl could not make a certificate: " + openssl.readAllProcessOutput().toStdString());

    return { juce::File (cert).loadFileAsString().toStdString(), juce::File (key).loadFileAsString().toStdString() };
}

// The server presents this certificate and key, so a client trusts it only through a CaFile
// holding that same self-signed certificate.
HttpSinkOptions TlsOptions (const Certificate& certificate)
{
    HttpSinkOptions options;
    options.tlsCertificatePem = certificate.certificatePem;
    options.tlsKeyPem = certificate.keyPem;
    return options;
}

class TlsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        processor.reset();
        TakeMessageBoxes();
    }

    // DC.csv posting to the URL, with the extra lines, the example map and
    // commands, and the certificates next to DC.csv; loads it.
    void Start (const std::string& service, const std::string& extraLines)
    {
        // WriteConfig runs after the example is written, so its DC.csv is what the folder holds
        // when the processor loads.
        home.WriteExampleConfiguration (service);
        WriteConfig (service, extraLines);
        processor = std::make_unique<QuilletAudioProcessor> (quillet::test::Reporter());
        // The configuration is not asserted here, so tests can start from broken settings and
        // inspect the error.
        processor->prepareToPlay (48000.0, 256);
    }

    void WriteConfig (const std::string& service, const std::string& extraLines)
    {
        // Only certificates are written beside DC.csv, never keys, so CaFile can name them
        // relative to it.
        home.WriteConfigFile ("device.pem", device.certificatePem);
        home.WriteConfigFile ("other-host.pem", otherHost.certificatePem);
        // The first three lines are fixed, so the first extra line is DC.csv's fourth, the line
        // its errors name.
        home.WriteConfigFile ("DC.csv", "Service," + service + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n" + extraLines);
    }

    // One Mute press; what became of it, and the block's log lines.
    RequestOutcome Post (std::vector<std::string>* lines = nullptr)
    {
        // Stays default-constructed if no request outcome is reported during the block.
        RequestOutcome outcome;
        // The listener copies each reported outcome into the local outcome while FeedBlock runs.
        processor->SetRequestListener ([&] (const RequestOutcome& o) { outcome = o; });
        const auto mark = ReadLogMessages (processor->GetLogFile()).size();
        FeedBlock (*processor, { MessageFromHex ("B0 14 7F") });

        if (lines != nullptr)
        {
            const auto all = ReadLogMessages (processor->GetLogFile());
            // Keeps only the lines this block added.
            lines->assign (all.begin() + (long) mark, all.end());
        }

        return outcome;
    }

    // Declared before the certificates, so the folder exists when their initializers run.
    TempFolder keys { "quillet-tls" };
    Certificate device = MakeCertificate (keys, "device", "IP:127.0.0.1");
    Certificate otherHost = MakeCertificate (keys, "other-host", "DNS:other-host.invalid");
    ScopedHome home;
    std::unique_ptr<QuilletAudioProcessor> processor;
};
} // namespace

TEST_F (TlsTest, CertificatesAreCheckedAgainstTheCaFileAndTheHostUnlessTurnedOff)
{
    HttpSink rightHost (TlsOptions (device));
    HttpSink wrongHost (TlsOptions (otherHost));
    // A server that failed to load its certificate would make every case fail for the wrong
    // reason.
    ASSERT_TRUE (rightHost.IsListening() && wrongHost.IsListening());

    struct Case
    {
        const char* what;
        const HttpSink& server;
        std::string extraLines;
        bool posted;
        std::string logDetail; // libcurl's account of a refusal
    };

    // The chain check and the host check are separate. Turning off the host check still requires
    // CaFile to hold the server's own certificate.
    const Case cases[] = {
        { "no CaFile: the system's authorities do not know it", rightHost, "", false, "SSL certificate problem: self-signed certificate" },
        { "CaFile with the device's certificate", rightHost, "CaFile,device.pem\n", true, "" },
        { "CaFile, TlsVerifyHost yes", rightHost, "CaFile,device.pem\nTlsVerifyHost,yes\n", true, "" },
        { "a certificate for another host", wrongHost, "CaFile,other-host.pem\n", false, "SSL: no alternative certificate subject name matches target host name '127.0.0.1'" },
        { "another host, host check off", wrongHost, "CaFile,other-host.pem\nTlsVerifyHost,no\n", true, "" },
        { "host check off still checks the authority", wrongHost, "TlsVerifyHost,no\n", false, "SSL certificate problem: self-signed certificate" },
        { "the wrong authority for this device", rightHost, "CaFile,other-host.pem\nTlsVerifyHost,no\n", false, "SSL certificate problem: self-signed certificate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Counted before Start, so only the post can add a request.
        const auto before = c.server.Requests().size();
        Start (c.server.Url ("/api"), c.extraLines);
        ASSERT_TRUE (processor->IsConfigurationLoaded()) << processor->GetLastConfigurationError();

        std::vector<std::string> lines;
        const auto outcome = Post (&lines);
        std::string all;

        for (const auto& line : lines)
            all += line + "\n";

        if (c.posted)
        {
            EXPECT_EQ (outcome.kind, RequestOutcome::Kind::posted) << outcome.error << "\n"
                                                                   << all;
            EXPECT_EQ (outcome.httpStatus, 200);
            ASSERT_EQ (c.server.Requests().size(), before + 1);
            EXPECT_TRUE (Contains (c.server.Requests().back().body, "{\"mix/chan/0/matrix/mute\":1}"));
        }
        else
        {
            EXPECT_EQ (outcome.kind, RequestOutcome::Kind::failed) << all;
            // libcurl's short error is the same for every refusal; logDetail tells which check
            // refused it.
            EXPECT_EQ (outcome.error, "SSL peer certificate or SSH remote key was not OK");
            EXPECT_EQ (c.server.Requests().size(), before) << "nothing reached the server";
            EXPECT_TRUE (Contains (all, "curl_easy_operation() failed\nSSL peer certificate or SSH remote key was not OK\n")) << all;
            EXPECT_TRUE (Contains (all, c.logDetail)) << all;
        }

        // Each case makes a fresh processor, and a refused post must raise no message box.
        processor.reset();
        EXPECT_TRUE (TakeMessageBoxes().empty());
    }
}

TEST_F (TlsTest, AReloadAppliesNewTlsSettingsToTheKeptConnection)
{
    HttpSink server (TlsOptions (device));
    Start (server.Url ("/api"), "CaFile,device.pem\n");
    // Connects with CaFile set; the handle kept from this post is reused afterwards.
    EXPECT_EQ (Post().kind, RequestOutcome::Kind::posted);

    // Without the CA file the same device is refused, over the same handle.
    WriteConfig (server.Url ("/api"), "");
    // The reload must apply the new TLS settings to that same handle, or this post would still
    // succeed.
    ASSERT_TRUE (processor->ReloadConfiguration());
    const auto refused = Post();
    EXPECT_EQ (refused.kind, RequestOutcome::Kind::failed) << refused.error;

    WriteConfig (server.Url ("/api"), "CaFile,device.pem\n");
    ASSERT_TRUE (processor->ReloadConfiguration());
    EXPECT_EQ (Post().kind, RequestOutcome::Kind::posted);
    // Only the two successful posts reached the server.
    EXPECT_EQ (server.Requests().size(), 2u);
}

TEST_F (TlsTest, TheSummaryAndTheLogNameTheCaFileAndBadKeysAreConfigurationErrors)
{
    HttpSink server (TlsOptions (device));
    Start (server.Url ("/api"), "CaFile,device.pem\nTlsVerifyHost,no\n");
    // The log names the full path, while the summary shows only the name from DC.csv.
    const auto caPath = home.ConfigFolder() + "/device.pem";
    const auto status = processor->GetStatusText().toStdString();
    EXPECT_TRUE (Contains (status, "\nService URL: " + server.Url ("/api") + " (CA file: device.pem; TLS host check: off)\n")) << status;

    const auto log = ReadLogMessages (processor->GetLogFile());
    EXPECT_NE (std::find (log.begin(), log.end(), "m_caFile: " + caPath), log.end());
    EXPECT_NE (std::find (log.begin(), log.end(), "m_tlsVerifyHost: no"), log.end());
    processor.reset();

    // The key's line is named: DC.csv's fourth.
    const auto where = home.ConfigFolder() + "/DC.csv:4: ";
    const std::pair<std::string, std::string> broken[] = {
        { "CaFile,missing.pem\n", where + "CA file does not exist at: " + home.ConfigFolder() + "/missing.pem" },
        { "CaFile,.\n", where + "CA file is a folder, not a file: " + home.ConfigFolder() + "/." },
        { "TlsVerifyHost,maybe\n", where + "TlsVerifyHost must be yes or no, not: maybe" },
    };

    for (const auto& [extraLines, message] : broken)
    {
        SCOPED_TRACE (extraLines);
        Start (server.Url ("/api"), extraLines);
        EXPECT_FALSE (processor->IsConfigurationLoaded());
        EXPECT_EQ (processor->GetLastConfigurationError(), message);
        // A failed load leaves no service URL in force.
        EXPECT_EQ (processor->GetRequestEngine().GetServiceUrl(), "") << "nothing is in force";
        const auto boxes = TakeMessageBoxes();
        // Each failed load raises exactly one box, which is taken so the next case starts with
        // none.
        ASSERT_EQ (boxes.size(), 1u);
        processor.reset();
    }
}

// Regression: the CA file was read again for every new connection, inside the post
// (a big one broke the 2 s bound). It is read once for each configuration, and
// its size is bounded.
TEST_F (TlsTest, TheCaFileIsReadOncePerConfigurationAndItsSizeIsBounded)
{
    auto options = TlsOptions (device);
    // Every post opens a new connection, so the trusted certificate is needed again each time.
    options.keepAlive = false; // every post connects anew
    HttpSink server (options);
    ASSERT_TRUE (server.IsListening());

    Start (server.Url ("/api"), "CaFile,device.pem\n");
    ASSERT_TRUE (processor->IsConfigurationLoaded()) << processor->GetLastConfigurationError();
    ASSERT_EQ (Post().kind, RequestOutcome::Kind::posted);

    // The file changes on disk (another certificate): the configuration in force
    // keeps what it read.
    home.WriteConfigFile ("device.pem", otherHost.certificatePem);
    const auto cached = Post();
    EXPECT_EQ (cached.kind, RequestOutcome::Kind::posted) << cached.error;
    // The second post succeeds over a new connection, with the certificate read at load time.
    EXPECT_EQ (server.ConnectionCount(), 2u) << "a new connection, without reading the file";

    // A new configuration reads the file it names again.
    ASSERT_TRUE (processor->ReloadConfiguration());
    // The reload reads the other-host certificate, so the device is refused.
    EXPECT_EQ (Post().kind, RequestOutcome::Kind::failed);
    home.WriteConfigFile ("device.pem", device.certificatePem);
    ASSERT_TRUE (processor->ReloadConfiguration());
    EXPECT_EQ (Post().kind, RequestOutcome::Kind::posted);

    // Above 1 MB a CA file is refused like any file that is too large.
    home.WriteConfigFile ("device.pem", device.certificatePem + std::string (1024 * 1024, '\n'));
    EXPECT_FALSE (processor->ReloadConfiguration());
    EXPECT_EQ (processor->GetLastConfigurationError(), home.ConfigFolder() + "/DC.csv:4: CA file is larger than 1 MB: " + home.ConfigFolder() + "/device.pem");
    TakeMessageBoxes();
}
