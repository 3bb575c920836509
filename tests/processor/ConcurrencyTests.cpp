#include "helpers/TestHelpers.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace quillet::test;

// The message thread reloads the configuration again and again while an audio
// thread processes blocks and reads what a poster reads. Run under ThreadSanitizer
// this shows the engine and the service URL are never replaced while read.
TEST (Concurrency, ReloadingWhileBlocksAreProcessedIsRaceFreeAndNeverTearsTheConfiguration)
{
    ScopedHome home;
    home.WriteExampleConfiguration ("http://127.0.0.1:9/a");
    quillet::QuilletAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (TakeMessageBoxes().empty());

    const std::set<std::string> urls { "http://127.0.0.1:9/a", "http://127.0.0.1:9/b" };
    const std::set<std::string> boundaries { processor.GetBoundary(), "B{}" };

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> torn { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);

        while (! stop.load())
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
            processor.processBlock (buffer, midi);

            if (urls.count (processor.GetServiceUrl()) == 0)
                ++torn;

            if (boundaries.count (processor.GetRequestEngine().GetBoundary()) == 0)
                ++torn;

            ++blocks;
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 4000;
    int reloads = 0;

    for (; reloads < 200 && juce::Time::getMillisecondCounter() < deadline; ++reloads)
    {
        const bool second = reloads % 2 == 0;
        home.WriteDeviceConfig (second ? "http://127.0.0.1:9/b" : "http://127.0.0.1:9/a", "MidiMap.csv", "Commands.csv");
        home.WriteConfigFile ("Commands.csv", second ? "Command,Request,Transform\nBoundary,B{},-\n" : ExampleCommands());
        EXPECT_TRUE (processor.LoadAll());

        // Let the timer drain the queue now and then, as the app does.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (reloads, 10);
    EXPECT_EQ (torn.load(), 0);
    EXPECT_TRUE (TakeMessageBoxes().empty());
}
