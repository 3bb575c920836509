// Counts heap allocations on the calling thread while a block is processed. Both
// operator new and the C allocation functions are counted: JUCE's buffers use
// malloc directly. The C functions are wrapped at link time (--wrap), which
// reaches every object of this executable, the core library included.

#include "helpers/TestHelpers.h"
#include "processor/BlockLog.h"
#include "processor/MidiMessageFifo.h"
#include "processor/QuilletAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so only allocations made by the thread that started the counter are counted,
// whatever other threads do meanwhile.
thread_local bool t_counting = false;
thread_local int t_allocations = 0;

// Called from every replaced allocation function; it counts only while counting is switched on for
// this thread.
void Count() noexcept
{
    if (t_counting)
        ++t_allocations;
}

struct AllocationCounter
{
    // Resets and starts the count; since the state is per thread, a second counter on the same
    // thread would reset the first one's count.
    AllocationCounter()
    {
        t_allocations = 0;
        t_counting = true;
    }

    ~AllocationCounter() { t_counting = false; }

    // Counting stops before the number is returned, so allocations made by the assertion that
    // checks it are not counted.
    int Stop()
    {
        t_counting = false;
        return t_allocations;
    }
};
} // namespace

extern "C"
{
    void* __real_malloc (std::size_t size);
    void* __real_calloc (std::size_t count, std::size_t size);
    void* __real_realloc (void* pointer, std::size_t size);

    // With the linker's --wrap option, every call to malloc in the executable reaches
    // __wrap_malloc, and __real_malloc reaches the C library's own; each call counts once,
    // including a realloc that shrinks.
    void* __wrap_malloc (std::size_t size)
    {
        Count();
        return __real_malloc (size);
    }

    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        Count();
        return __real_calloc (count, size);
    }

    void* __wrap_realloc (void* pointer, std::size_t size)
    {
        Count();
        return __real_realloc (pointer, size);
    }
}

// The replacement global new counts once, then allocates through __real_malloc rather than malloc,
// so the same allocation is not counted twice; a request for 0 bytes gets 1 so that each new
// returns its own non-null pointer.
void* operator new (std::size_t size)
{
    Count();

    if (auto* p = __real_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Array new goes through the single-object form and is counted there, exactly once.
    return operator new (size);
}

// new takes its memory from malloc, so every delete gives it back with free; free is not wrapped,
// so releasing memory never adds to the count.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace quillet::test;

TEST (Allocation, TheCounterSeesAllocationsOfTheCoreAndOfJuce)
{
    AllocationCounter counter;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 0);
    // One direct malloc plus the MidiBuffer's growth by addEvent should give at least 2.
    auto* block = std::malloc (16);
    std::free (block);
    EXPECT_GE (counter.Stop(), 2) << "a counter that sees nothing would prove nothing";
}

TEST (Allocation, ABlockWithoutMidiAllocatesNothing)
{
    ScopedHome home;
    home.WriteExampleConfiguration();
    quillet::QuilletAudioProcessor processor (quillet::test::Reporter());
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;

    // A first block outside the counter lets whatever is set up on first use happen before
    // counting starts.
    processor.processBlock (audio, midi);

    AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        processor.processBlock (audio, midi);

    EXPECT_EQ (counter.Stop(), 0);
    // Empties the shared reporter and closes any box this processor caused, so nothing carries
    // over to later tests.
    TakeMessageBoxes();
}

TEST (Allocation, QueuingShortMessagesAllocatesNothing)
{
    quillet::MidiMessageFifo fifo;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 9);

    // The block's outcome, with texts: they are handed over, not copied.
    quillet::RequestOutcome outcome { quillet::RequestOutcome::Kind::failed, 404, std::string (100, 'e'), std::string (100, 'r'), std::string (100, 't') };

    // 1000 pushes of three events each, counted as a whole.
    AllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
        fifo.push (midi, outcome);

    EXPECT_EQ (counter.Stop(), 0);
}

TEST (Allocation, TheBlockLogAllocatesNothingOnceWarm)
{
    ScopedHome home;
    quillet::ProcessorLog log;
    log.Open();
    quillet::BlockLog block (log);
    const std::string body (4000, 'b');

    const auto oneBlock = [&] (int i) {
        block.Add ("ProcessMidiMessages with numevents: ", i);
        block.Add ("WARNING ONLY DOING LAST IN BLOCK");
        block.Add ("Data: ", body);
        block.Add ("caf\xC3\xA9");
        block.Flush();
    };

    // A warm-up block lets the log's buffers reach their working size before counting starts.
    oneBlock (0);

    AllocationCounter counter;
    for (int i = 1; i <= 100; ++i)
        oneBlock (i);

    EXPECT_EQ (counter.Stop(), 0);
    // Four messages per block over 101 blocks (0 through 100) gives 404; this also checks that
    // none was dropped.
    EXPECT_EQ (ReadLogMessages (log.GetFile()).size(), 4u * 101u);
}
