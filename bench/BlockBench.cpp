// The audio thread's cost of one block: without MIDI (the common case) and with
// one event that maps to nothing (intake and its log lines, written in one go; no post).

#include "BenchSupport.h"
#include "processor/QuilletAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ProcessBlockWithoutMidi (benchmark::State& state)
{
    quillet::QuilletAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
}
BENCHMARK (BM_ProcessBlockWithoutMidi);

void BM_ProcessBlockWithOneUnmappedEvent (benchmark::State& state)
{
    quillet::QuilletAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    const auto event = juce::MidiMessage::controllerEvent (1, 3, 5);
    int blocks = 0;

    for (auto _ : state)
    {
        juce::MidiBuffer midi;
        midi.addEvent (event, 0);
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.getNumEvents());

        // Keep the display queue from filling up, as the timer would.
        if (++blocks % 8192 == 0)
        {
            state.PauseTiming();
            processor.timerCallback();
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_ProcessBlockWithOneUnmappedEvent);
} // namespace
