// The audio thread's cost of one block: without MIDI (the common case) and with
// one event that maps to nothing (intake and its log lines, written in one go; no post).

#include "BenchSupport.h"
#include "cli/MidiBlock.h"
#include "processor/QuilletAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ProcessBlockWithoutMidi (benchmark::State& state)
{
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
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
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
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

// A burst: one block of n events (a flood of clock bytes, say) whose last maps to
// nothing. The cost per event (items per second) stays the same as n grows.
void BM_ProcessBlockBurst (benchmark::State& state)
{
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer burst, midi;

    {
        quillet::tools::MidiBlockWriter writer (burst);

        for (int i = 0; i < state.range (0); ++i)
            writer.Add (juce::MidiMessage::midiClock(), i * 512 / (int) state.range (0));
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        midi = burst;
        processor.timerCallback(); // drains the display queue, as the timer would
        state.ResumeTiming();

        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_ProcessBlockBurst)->Arg (1000)->Arg (100000)->Unit (benchmark::kMillisecond);
} // namespace
