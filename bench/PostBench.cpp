// Posting latency against one local server (libmicrohttpd, keep-alive). Every
// client is timed with the same two end points: from the start of its post to
// the moment the server has read the whole request ("to received"), and to the
// moment the client has the reply (processBlock returned, the reply read: the
// "round trip"). The clients:
//   raw     - a minimal client sending libcurl's bytes over one kept-alive
//             socket, the physical limit here
//   post    - Quillet end to end: from processBlock's entry, with the processor
//             as it runs (its connection kept between blocks)
//   patch   - the same for a command of its own: a JSON PATCH to a relative Url
//             with a bearer-token header (redirects followed hop by hop)
//   fresh   - Quillet posting to a path whose answer closes the connection, so
//             every post connects anew
//   libcurl - one persistent easy handle with Quillet's options, nothing else:
//             the library's own best
//   peer    - a Python requests.Session posting the same body (bench/requests_peer.py),
//             what a user would script
// The peer is timed to received only. The first five run interleaved in rounds, so a slow phase of the machine
// weighs on all of them alike. Also the audio thread's time for a block whose
// last event matches nothing in a 128-row map. Run pinned to one CPU (make bench
// does): client, server and peer then share it.

#include "BenchSupport.h"
#include "common/HttpSink.h"
#include "processor/QuilletAudioProcessor.h"

#include <curl/curl.h>
#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

using Clock = std::chrono::steady_clock;
using namespace quillet::bench;

namespace
{
constexpr int kRounds = 20;
constexpr int kPostsPerRound = 50;
constexpr int kWarmUp = 50;
constexpr int kPeerPosts = 1000;

double Microseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}

// One post's two figures, in microseconds.
struct Times
{
    double toReceived = 0.0;
    double roundTrip = 0.0;
};

struct Figures
{
    double median = 0.0;
    double p99 = 0.0;
};

// One line of figures; with rawMedian, the median's ratio to the raw client's.
Figures Report (const char* name, std::vector<double> samples, double rawMedian)
{
    const Figures figures { Quantile (samples, 0.5), Quantile (samples, 0.99) };
    std::printf ("%-46s median %7.1f us   p99 %7.1f us", name, figures.median, figures.p99);

    if (rawMedian > 0.0)
        std::printf ("   median / raw %5.2f", figures.median / rawMedian);

    std::printf ("   (n=%zu)\n", samples.size());
    return figures;
}

// The Mute example as a JSON PATCH of its own, with a token.
const char* const kPatchCommands = "Command,Request,Transform,Method,Url,ContentType\nBoundary,-,-,-,-,-\n"
                                   "Mute,{{\"mix/chan/{1}/matrix/mute\":{2}}},2=GetState(0);2=Negate;2=SetState(0),PATCH,/api/mute,application/json\n";

// A processor posting the Mute command (the last row of a 128-row map) to the URL,
// reading a configuration of its own in the folder name of the home: no poster's
// files change under another one (which would reload it).
class Poster
{
public:
    Poster (const quillet::test::ScopedHome& home, const std::string& name, const std::string& url,
            const std::string& commands = quillet::test::ExampleCommands(), const std::string& extraKeys = {})
    {
        const auto folder = home.Home() + "/" + name + "/";
        quillet::test::WriteFile (folder + "MidiMap.csv", MapWithLastRowMatching (128));
        quillet::test::WriteFile (folder + "Commands.csv", commands);
        quillet::test::WriteFile (folder + "DC.csv", "Service," + url + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n" + extraKeys);
        m_processor = std::make_unique<quillet::QuilletAudioProcessor> (folder + "DC.csv", quillet::test::Reporter());
        m_processor->prepareToPlay (48000.0, 64);
    }

    // From processBlock's entry: to request received, and to processBlock's return
    // (the transfer is synchronous, so the server holds the request by then).
    Times PostOnce (quillet::tools::HttpSink& server)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);

        const auto start = Clock::now();
        m_processor->processBlock (m_audio, midi);
        const auto end = Clock::now();
        const auto received = server.LastReceivedAt();

        // Keep the display queue from filling up, as the timer would.
        if (++m_blocks % 256 == 0)
            m_processor->timerCallback();

        return { Microseconds (received - start), Microseconds (end - start) };
    }

private:
    std::unique_ptr<quillet::QuilletAudioProcessor> m_processor;
    juce::AudioBuffer<float> m_audio { 2, 64 };
    int m_blocks = 0;
};

// The bytes libcurl sends for the post, written and answered over one socket.
class RawClient
{
public:
    RawClient (const quillet::tools::HttpSink& server, const std::string& body)
        : m_request ("POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (server.Port())
                     + "\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\n"
                     + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body)
    {
        const int yes = 1;
        ::setsockopt (m_socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof (yes));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons ((uint16_t) server.Port());
        m_connected = ::connect (m_socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~RawClient() { ::close (m_socket); }

    bool IsConnected() const { return m_connected; }

    // To request received, and the round trip (the reply read).
    Times PostOnce (quillet::tools::HttpSink& server)
    {
        const auto start = Clock::now();
        ::send (m_socket, m_request.data(), m_request.size(), MSG_NOSIGNAL);

        // The answer ends in its body "ok"; the reply is small enough to come whole.
        m_answer.clear();

        while (m_answer.find ("\r\n\r\nok") == std::string::npos)
        {
            const auto n = ::recv (m_socket, m_buffer, sizeof (m_buffer), 0);

            if (n <= 0)
                break;

            m_answer.append (m_buffer, (std::size_t) n);
        }

        const auto end = Clock::now();
        return { Microseconds (server.LastReceivedAt() - start), Microseconds (end - start) };
    }

private:
    const std::string m_request;
    const int m_socket = ::socket (AF_INET, SOCK_STREAM, 0);
    bool m_connected = false;
    std::string m_answer;
    char m_buffer[4096];
};

// One libcurl easy handle kept for all posts, with the options Quillet sets.
class CurlClient
{
public:
    CurlClient (const std::string& url, const std::string& body)
        : m_body (body)
    {
        m_headers = curl_slist_append (nullptr, "Content-Type: multipart/form-data; boundary=----WebKitFormBoundary");
        curl_easy_setopt (m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt (m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt (m_curl, CURLOPT_POSTFIELDS, m_body.c_str());
        curl_easy_setopt (m_curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt (m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt (m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (m_curl, CURLOPT_TIMEOUT_MS, 2000L);
        curl_easy_setopt (
            m_curl, CURLOPT_WRITEFUNCTION, +[] (char*, size_t size, size_t count, void*) { return size * count; });
    }

    ~CurlClient()
    {
        curl_easy_cleanup (m_curl);
        curl_slist_free_all (m_headers);
    }

    // To request received, and to curl_easy_perform's return (the reply read).
    Times PostOnce (quillet::tools::HttpSink& server)
    {
        const auto start = Clock::now();
        curl_easy_perform (m_curl);
        const auto end = Clock::now();
        return { Microseconds (server.LastReceivedAt() - start), Microseconds (end - start) };
    }

private:
    const std::string m_body;
    CURL* const m_curl = curl_easy_init();
    curl_slist* m_headers = nullptr;
};

// The peer's times, start of each post to request received, or nothing when
// python3 or its requests module is missing.
std::optional<std::vector<double>> PeerLatencies (quillet::tools::HttpSink& server, const std::string& body,
                                                  const std::string& folder)
{
    const auto bodyPath = folder + "/peer-body.txt";
    std::ofstream (bodyPath, std::ios::binary) << body;

    const auto command = "python3 '" QUILLET_BENCH_SOURCE_DIR "/requests_peer.py' '" + server.Url ("/api") + "' '"
                         + bodyPath + "' " + std::to_string (kWarmUp + kPeerPosts) + " 2>&1";
    const auto before = server.Requests().size();

    std::unique_ptr<FILE, int (*) (FILE*)> pipe (::popen (command.c_str(), "r"), &::pclose);

    if (pipe == nullptr)
        return std::nullopt;

    std::string output;
    char chunk[4096];

    for (std::size_t n; (n = std::fread (chunk, 1, sizeof (chunk), pipe.get())) > 0;)
        output.append (chunk, n);

    if (::pclose (pipe.release()) != 0)
    {
        std::printf ("peer: not run (%s)\n", output.substr (0, output.find ('\n')).c_str());
        return std::nullopt;
    }

    // One start time per line, in nanoseconds of the monotonic clock, which is
    // steady_clock's here.
    const auto requests = server.Requests();
    std::istringstream lines (output);
    std::vector<double> samples;
    long long startNs = 0;

    for (auto i = before; lines >> startNs && i < requests.size(); ++i)
    {
        const auto receivedNs = std::chrono::duration_cast<std::chrono::nanoseconds> (requests[i].receivedAt.time_since_epoch()).count();

        if (i - before >= (std::size_t) kWarmUp)
            samples.push_back ((double) (receivedNs - startNs) / 1000.0);
    }

    return samples;
}

std::vector<double> UnmatchedBlockTimes (const quillet::test::ScopedHome& home)
{
    WriteBenchConfiguration (home, "http://127.0.0.1:9/api", MapWithLastRowMatching (128), quillet::test::ExampleCommands());
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    std::vector<double> samples;

    for (int i = 0; i < kWarmUp + 10000; ++i)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 5), 0);

        const auto start = Clock::now();
        processor.processBlock (audio, midi);
        const auto end = Clock::now();

        if (i >= kWarmUp)
            samples.push_back (Microseconds (end - start));

        if (i % 4096 == 0)
            processor.timerCallback();
    }

    return samples;
}

// In a plug-in host, with a device that holds every request: processBlock with
// one mapped message (a request every block), and without MIDI, as the audio
// thread sees them.
struct PlugInBlockTimes
{
    std::vector<double> withMidi, empty;
};

PlugInBlockTimes MeasurePlugInBlocks (const quillet::test::ScopedHome& home, const std::string& holdingUrl)
{
    WriteBenchConfiguration (home, holdingUrl, MapWithLastRowMatching (128), quillet::test::ExampleCommands());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi, none;
    PlugInBlockTimes times;

    for (int i = 0; i < kWarmUp + 20000; ++i)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0); // Mute: a request every block

        auto start = Clock::now();
        processor.processBlock (audio, midi);
        const auto withMidi = Clock::now() - start;

        start = Clock::now();
        processor.processBlock (audio, none);
        const auto empty = Clock::now() - start;

        if (i >= kWarmUp)
        {
            times.withMidi.push_back (Microseconds (withMidi));
            times.empty.push_back (Microseconds (empty));
        }

        // The display's timer, as the message thread runs it.
        if (i % 1024 == 0)
            processor.timerCallback();
    }

    return times;
}
} // namespace

int main()
{
    quillet::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    curl_global_init (CURL_GLOBAL_DEFAULT);

    // Each client's figures: to received, round trip.
    struct Samples
    {
        std::vector<double> toReceived, roundTrip;

        void Add (Times times)
        {
            toReceived.push_back (times.toReceived);
            roundTrip.push_back (times.roundTrip);
        }
    };

    Samples raw, post, patch, fresh, curlAlone;
    std::optional<std::vector<double>> peer;
    std::size_t keptConnections = 0, freshConnections = 0;

    {
        quillet::tools::HttpSink server (true);
        Poster quillet (home, "post", server.Url ("/api"));
        Poster patchQuillet (home, "patch", server.Url ("/api"), kPatchCommands, "Header:Authorization,Bearer bench-token\n");
        Poster freshQuillet (home, "fresh", server.Url ("/close"));

        // The body Quillet sends is what the raw client and libcurl send too.
        quillet.PostOnce (server);
        const auto body = server.Requests().back().body;
        RawClient rawClient (server, body);
        CurlClient curl (server.Url ("/api"), body);

        if (! rawClient.IsConnected())
        {
            std::printf ("cannot connect to the local server\n");
            return 1;
        }

        for (int i = 0; i < kWarmUp; ++i)
        {
            rawClient.PostOnce (server);
            quillet.PostOnce (server);
            patchQuillet.PostOnce (server);
            freshQuillet.PostOnce (server);
            curl.PostOnce (server);
        }

        const auto connectionsBefore = server.ConnectionCount();

        for (int round = 0; round < kRounds; ++round)
        {
            for (int i = 0; i < kPostsPerRound; ++i)
                raw.Add (rawClient.PostOnce (server));

            for (int i = 0; i < kPostsPerRound; ++i)
                post.Add (quillet.PostOnce (server));

            for (int i = 0; i < kPostsPerRound; ++i)
                patch.Add (patchQuillet.PostOnce (server));

            for (int i = 0; i < kPostsPerRound; ++i)
                curlAlone.Add (curl.PostOnce (server));

            const auto beforeFresh = server.ConnectionCount();

            for (int i = 0; i < kPostsPerRound; ++i)
                fresh.Add (freshQuillet.PostOnce (server));

            freshConnections += server.ConnectionCount() - beforeFresh;
        }

        keptConnections = server.ConnectionCount() - connectionsBefore - freshConnections;
        peer = PeerLatencies (server, body, home.Home());
    }

    auto unmatched = UnmatchedBlockTimes (home);

    PlugInBlockTimes plugIn;
    {
        quillet::tools::HttpSink holding (true);
        plugIn = MeasurePlugInBlocks (home, holding.Url ("/hold"));
        holding.Release();
    }

    curl_global_cleanup();

    const auto posts = (std::size_t) (kRounds * kPostsPerRound);
    std::printf ("new connections during %zu kept-alive posts each (raw, post, patch, libcurl): %zu; during %zu fresh posts: %zu\n",
                 posts, keptConnections, posts, freshConnections);

    std::printf ("to received: from the start of the post (processBlock's entry) to the server having the whole request\n");
    auto rawTo = raw.toReceived;
    const auto rawToMedian = Quantile (rawTo, 0.5);
    const auto rawToFigures = Report ("raw keep-alive client, to received", raw.toReceived, rawToMedian);
    const auto curlToFigures = Report ("libcurl alone, kept handle, to received", curlAlone.toReceived, rawToMedian);
    const auto postToFigures = Report ("post: Quillet, to received", post.toReceived, rawToMedian);
    const auto patchToFigures = Report ("patch: JSON PATCH with a token, to received", patch.toReceived, rawToMedian);
    Report ("fresh: Quillet, new connection, to received", fresh.toReceived, rawToMedian);

    std::optional<Figures> peerFigures;

    if (peer && ! peer->empty())
        peerFigures = Report ("peer: Python requests.Session, to received", *peer, rawToMedian);

    std::printf ("round trip: from the start of the post (processBlock's entry) to the reply read (processBlock's return)\n");
    auto rawRound = raw.roundTrip;
    const auto rawRoundMedian = Quantile (rawRound, 0.5);
    Report ("raw keep-alive client, round trip", raw.roundTrip, rawRoundMedian);
    Report ("libcurl alone, kept handle, round trip", curlAlone.roundTrip, rawRoundMedian);
    const auto postRoundFigures = Report ("post: Quillet, round trip", post.roundTrip, rawRoundMedian);
    Report ("patch: JSON PATCH with a token, round trip", patch.roundTrip, rawRoundMedian);
    Report ("fresh: Quillet, new connection, round trip", fresh.roundTrip, rawRoundMedian);

    Report ("block, last event unmatched, 128-row map", unmatched, 0.0);

    {
        auto withMidi = plugIn.withMidi, empty = plugIn.empty;
        const auto midiMedian = Quantile (withMidi, 0.5), midiTail = Quantile (withMidi, 0.999);
        const auto emptyMedian = Quantile (empty, 0.5), emptyTail = Quantile (empty, 0.999);
        std::printf ("%-40s median %7.2f us   p99.9 %7.2f us   (n=%zu)\n", "plug-in block, request, device hangs", midiMedian, midiTail, withMidi.size());
        std::printf ("%-40s median %7.2f us   p99.9 %7.2f us   (n=%zu)\n", "plug-in block without MIDI", emptyMedian, emptyTail, empty.size());
        std::printf ("ratio plug-in block / empty block (median) = %.1f\n", midiMedian / emptyMedian);
        std::printf ("plug-in block, device hangs (p99.9) = %.2f us   (goal < 10)\n", midiTail);
    }

    std::printf ("ratio post / raw (to received, median) = %.2f   (goal <= 2.0)\n", postToFigures.median / rawToFigures.median);
    std::printf ("ratio post / libcurl (to received, median) = %.2f   (goal <= 1.25)\n", postToFigures.median / curlToFigures.median);
    std::printf ("ratio post / raw (round trip, median) = %.2f\n", postRoundFigures.median / rawRoundMedian);

    if (peerFigures)
        std::printf ("ratio peer / post (to received, median) = %.2f\n", peerFigures->median / postToFigures.median);
    else
        std::printf ("ratio peer / post (to received, median) = not measured\n");

    std::printf ("ratio post / raw (to received, p99) = %.2f   (goal <= 4.0)\n", postToFigures.p99 / rawToFigures.p99);
    std::printf ("ratio patch / post (to received, median) = %.2f\n", patchToFigures.median / postToFigures.median);

    return 0;
}
