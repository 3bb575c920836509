#include "common/HttpSink.h"
#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"
#include "ui/QuilletAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace quillet::test;
using namespace quillet::tools;

namespace
{
const std::string kFaderRequestA = "{\"mix/chan/0/matrix/fader\":0.073399}";
// The second configuration PUTs the fader as text to its Service URL, with a header.
const std::string kCommandsB = "Command,Request,Transform,Method,Url,ContentType\nBoundary,B{},-,-,-,-\n"
                               "Fader,fader={0},0=MidiControllerValueToFader,PUT,-,text/plain\n"
                               "Mute,mute={2},2=GetState(0);2=Negate;2=SetState(0),-,-,-\n";
} // namespace

// An audio thread posts block after block while the message thread reloads the
// configuration again and again and builds requests as the events table does.
// Run under ThreadSanitizer this shows the engine, the state and the service URL
// are never replaced while read; the server shows no request was lost or torn, and
// (regression) that no request built from one configuration went to the other's URL.
TEST (Concurrency, ReloadingWhileBlocksPostIsRaceFreeAndNeverLosesOrTearsARequest)
{
    ScopedHome home;
    HttpSink server;
    home.WriteExampleConfiguration (server.Url ("/a"));
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (TakeMessageBoxes().empty());

    const auto bodyA = processor.GetConfiguration().boundary;
    // Method, path, body and header of a request: each from one configuration.
    const std::set<std::string> validRequests {
        "POST /a " + bodyA.substr (0, bodyA.find ("{}")) + kFaderRequestA + bodyA.substr (bodyA.find ("{}") + 2) + " ",
        "PUT /b fader=0.073399 b",
    };

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);

        while (! stop.load() && blocks.load() < 400)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 1);
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // A fixed number of reloads; the deadline only keeps a hung run bounded.
    constexpr int kReloads = 60;
    const auto deadline = juce::Time::getMillisecondCounter() + 3 * kGenerousWaitMs;
    int reloads = 0;

    for (; reloads < kReloads && juce::Time::getMillisecondCounter() < deadline; ++reloads)
    {
        const bool second = reloads % 2 == 0;
        home.WriteConfigFile ("DC.csv", "Service," + server.Url (second ? "/b" : "/a") + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n"
                                            + (second ? "Header:X-Token,b\n" : ""));
        home.WriteConfigFile ("Commands.csv", second ? kCommandsB : ExampleCommands());
        EXPECT_TRUE (processor.LoadAll());

        // What the events table does for its Request cells.
        std::string action, inner, body;
        processor.GetRequestEngine().BuildRequest (juce::MidiMessage::controllerEvent (1, 20, 127), action, inner, body);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (TakeMessageBoxes().empty());

    const auto requests = server.Requests();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (reloads, kReloads);
    EXPECT_EQ ((int) requests.size(), blocks.load()) << "every block posted exactly once";

    for (const auto& request : requests)
    {
        const auto seen = request.method + " " + request.target + " " + request.body + " " + request.Header ("x-token");
        EXPECT_EQ (validRequests.count (seen), 1u) << "torn or mixed request: " << seen;
    }

    const auto lines = ReadLogMessages (processor.GetLogFile());
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "Curl completed"), blocks.load());
}

// Editors come and go, "Reload All" runs and the table's cells are built on the
// message thread while an audio thread posts and the timer feeds the table with
// events and their outcomes: no race, no crash, bounded time.
TEST (Concurrency, EditorsOpenAndCloseWhileBlocksPostAndReloadAllRuns)
{
    ScopedHome home;
    HttpSink server;
    home.WriteExampleConfiguration (server.Url ("/api"));
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.prepareToPlay (48000.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);

        while (! stop.load() && blocks.load() < 2000)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
            processor.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // A fixed number of editors; the deadline only keeps a hung run bounded.
    constexpr int kEditors = 12;
    const auto deadline = juce::Time::getMillisecondCounter() + 3 * kGenerousWaitMs;
    int editors = 0;

    for (; editors < kEditors && juce::Time::getMillisecondCounter() < deadline; ++editors)
    {
        std::unique_ptr<quillet::QuilletAudioProcessorEditor> editor (
            dynamic_cast<quillet::QuilletAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->GetReloadAllButton().triggerClick();

        // Long enough for a timer tick to reach the table now and then.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (editors % 5 == 0 ? 600 : 20);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (image.getWidth(), 1024);

        // The Request and Result cells read the outcomes that came with the events
        // and preview through the engine while the audio thread posts.
        auto& table = editor->GetMidiTable();

        for (int row = 0; row < std::min (table.getNumRows(), 50); ++row)
        {
            table.GetCellText (row, quillet::MidiTable::requestColumn);
            EXPECT_NE (table.GetCellText (row, quillet::MidiTable::resultColumn), "dry run");
        }
        editor.reset();
        TakeMessageBoxes();
    }

    stop = true;
    audio.join();

    EXPECT_EQ (editors, kEditors);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_FALSE ((bool) processor.GetMidiEventList().onChanged) << "no closed table is still called";
}
