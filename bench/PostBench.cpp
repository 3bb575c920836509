// Posting latency, from processBlock's entry to the request fully received by a
// local server, over many posts:
//   reuse  - the processor as it runs (shared connection cache, keep-alive server)
//   fresh  - a server that closes every connection, so each post connects anew
//            (the behaviour without a shared cache)
//   floor  - a minimal client sending the same bytes over one kept-alive socket
// and the audio thread's time for a block whose last event matches nothing in a
// 128-row map. Run pinned to one CPU (make bench does) for stable figures.

#include "BenchSupport.h"
#include "common/HttpSink.h"
#include "processor/QuilletAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <tuple>

using Clock = std::chrono::steady_clock;
using namespace quillet::bench;

namespace
{
constexpr int kPosts = 1000;
constexpr int kWarmUp = 50;

double Microseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}

void Report (const char* name, std::vector<double> samples)
{
    const auto median = Quantile (samples, 0.5);
    const auto p99 = Quantile (samples, 0.99);
    std::printf ("%-44s median %8.1f us   p99 %8.1f us   (n=%zu)\n", name, median, p99, samples.size());
}

std::vector<double> PostLatencies (const quillet::test::ScopedHome& home, quillet::tools::HttpSink& server)
{
    WriteBenchConfiguration (home, server.Url ("/api"), MapWithLastRowMatching (128), quillet::test::ExampleCommands());
    quillet::QuilletAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    std::vector<double> samples;

    for (int i = 0; i < kWarmUp + kPosts; ++i)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);

        const auto start = Clock::now();
        processor.processBlock (audio, midi);

        // The transfer is synchronous, so the server holds the request by now.
        const auto received = server.LastReceivedAt();

        if (i >= kWarmUp)
            samples.push_back (Microseconds (received - start));

        if (i % 256 == 0)
            processor.timerCallback();
    }

    return samples;
}

// Round trips (send to reply received) and, for comparison, the one-way times
// (send to request received) of the same bytes over one kept-alive socket.
std::pair<std::vector<double>, std::vector<double>> RawFloor (quillet::tools::HttpSink& server, const std::string& body)
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt (s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof (yes));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) server.Port());
    ::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address));

    // The bytes libcurl sends for the same post.
    const auto request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (server.Port())
                         + "\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----WebKitFormBoundary\r\n"
                         + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;

    std::vector<double> roundTrips, oneWay;
    char reply[4096];

    for (int i = 0; i < kWarmUp + kPosts; ++i)
    {
        const auto start = Clock::now();
        ::send (s, request.data(), request.size(), MSG_NOSIGNAL);

        std::string answer;
        while (answer.find ("\r\n\r\nok") == std::string::npos)
        {
            const auto n = ::recv (s, reply, sizeof (reply), 0);
            if (n <= 0)
                break;
            answer.append (reply, (std::size_t) n);
        }

        const auto end = Clock::now();

        if (i >= kWarmUp)
        {
            roundTrips.push_back (Microseconds (end - start));
            oneWay.push_back (Microseconds (server.LastReceivedAt() - start));
        }
    }

    ::close (s);
    return { roundTrips, oneWay };
}

std::vector<double> UnmatchedBlockTimes (const quillet::test::ScopedHome& home)
{
    WriteBenchConfiguration (home, "http://127.0.0.1:9/api", MapWithLastRowMatching (128), quillet::test::ExampleCommands());
    quillet::QuilletAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    std::vector<double> samples;

    for (int i = 0; i < kWarmUp + kPosts * 10; ++i)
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
} // namespace

int main()
{
    quillet::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::vector<double> reuse, fresh, floor, oneWay;
    std::string body;

    {
        quillet::tools::HttpSink server (true);
        reuse = PostLatencies (home, server);
        body = server.Requests().back().body;
        std::printf ("connections for %d posts with reuse: %zu\n", kWarmUp + kPosts, server.ConnectionCount());
    }
    {
        quillet::tools::HttpSink server (false);
        fresh = PostLatencies (home, server);
        std::printf ("connections for %d posts without reuse: %zu\n", kWarmUp + kPosts, server.ConnectionCount());
    }
    {
        quillet::tools::HttpSink server (true);
        std::tie (floor, oneWay) = RawFloor (server, body);
    }

    auto unmatched = UnmatchedBlockTimes (home);

    Report ("post, shared connection cache (reuse)", reuse);
    Report ("post, new connection per post (fresh)", fresh);
    Report ("floor: raw keep-alive round trip", floor);
    Report ("raw keep-alive, send to request received", oneWay);
    Report ("block, last event unmatched, 128-row map", unmatched);

    auto r = reuse, f = fresh, fl = floor;
    const auto floorMedian = Quantile (fl, 0.5);
    std::printf ("ratio reuse / floor (median) = %.2f   (goal <= 1.5)\n", Quantile (r, 0.5) / floorMedian);
    std::printf ("ratio fresh / floor (median) = %.2f\n", Quantile (f, 0.5) / floorMedian);
    std::printf ("unmatched block median %.1f us   (goal < 20 us)\n", Quantile (unmatched, 0.5));
    return 0;
}
