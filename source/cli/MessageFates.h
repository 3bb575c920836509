#pragma once

#include "engine/RequestEngine.h"
#include "processor/RequestOutcome.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet::tools
{
/** What became of one message of a processed block: only the last of a block is
    looked up, and it made a request, found no map row, or found a row whose
    command made no request (an internal command such as _SetVarA). */
enum class Fate
{
    notLast,
    noMapRow,
    noRequest,
    request
};

/** How many messages met each fate; the tools' summaries. */
struct FateCounts
{
    int notLast = 0;
    int noMapRow = 0;
    int noRequest = 0;

    /** ", not last in their block: N, no map row: N, mapped, no request: N" */
    std::string Text() const;
};

/** One block's messages as they went to processBlock, and the request outcome its
    last message made (set by the processor's request listener on the block's own
    thread). Describe after processBlock returned: one line per message,
    "<stamp> <hex bytes>: <what became of it>" (the request and its outcome as
    DescribeOutcome says, "not last in its block", "no map row" or "map row <Action>,
    no request"), and the counts added up. The map
    is asked for the last message's row when it made no request (the engine's own
    lock; any thread but the message thread's reload may change the answer
    between the two, which only the text shows). Allocates. */
class BlockFates
{
public:
    void Begin();
    void SetOutcome (const RequestOutcome& outcome) { m_outcome = outcome; }

    /** The lines of the block's messages, oldest first; stamp(i) is put before the i-th. */
    std::vector<std::string> Describe (const std::vector<juce::MidiMessage>& messages, const RequestEngine& engine,
                                       const std::function<std::string (std::size_t)>& stamp, FateCounts& counts) const;

private:
    std::optional<RequestOutcome> m_outcome;
};

/** A message as hex bytes ("B0 14 7F"); a long SysEx shows its first 16 bytes,
    then "... (N bytes)". */
std::string MessageHex (const juce::MidiMessage& message);
} // namespace quillet::tools
