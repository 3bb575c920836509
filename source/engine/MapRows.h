#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace quillet
{
/** The header of a MIDI map as Quillet's examples write it. */
std::vector<std::string> StandardMidiMapHeader();

/** MIDI map rows that the messages match, one line each, each ended by "\n", for
    the user to paste into the map and name the Action. The cells follow the
    columns of header (the map in use; StandardMidiMapHeader when it is empty or
    lacks one of the matched columns): Channel, Type, Controller # and Value hold
    the message's own texts, the ones the lookup compares ("-" as Value when
    anyValue), Action is empty, Param1 and Param2 hold "-", any other column is
    empty. A row that comes out the same as an earlier one is given once. Any
    thread; allocates. */
std::string MakeMapRows (const std::vector<juce::MidiMessage>& messages, std::vector<std::string> header, bool anyValue);
} // namespace quillet
