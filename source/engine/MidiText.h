#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

/** The texts by which a MIDI message is shown in the events table and named in the
    MIDI map file. They are part of the map file's format, so every character counts.

    Pure functions: any thread, no state, allocate only the returned text. Bytes a
    short message lacks read as 0. */
namespace quillet
{
/** "1" to "16" for channel messages, "0" for system messages (status F0 to FF). */
juce::String GetMidiChannelText (const juce::MidiMessage& message);

/** "Note on", "Note off", "Program change", "Pitch wheel", "Aftertouch",
    "Channel pressure", "All notes off", "All sound off", "Meta event", "Controller",
    or the message's bytes in lower-case hex separated by spaces. */
juce::String GetMidiTypeText (const juce::MidiMessage& message);

/** The controller number for a control change (status Bn), "-" for anything else. */
juce::String GetMidiControllerNumberText (const juce::MidiMessage& message);

/** The note name (middle C is C3), number or pressure the message carries; empty
    for messages without a value. */
juce::String GetMidiValueText (const juce::MidiMessage& message);

/** A one-line description: type, controller name, value in parentheses, velocity. */
juce::String GetMidiDescriptionText (const juce::MidiMessage& message);

/** A note number as sharps with octave, note 60 being C3; empty above 127. */
juce::String GetNoteNameText (int noteNumber);

/** The four texts a MIDI map row is matched by, as narrow UTF-8 strings. The
    request engine computes them once per lookup; equal to the functions above. */
struct MidiMatchTexts
{
    std::string channel;
    std::string type;
    std::string controller;
    std::string value;
};

MidiMatchTexts GetMidiMatchTexts (const juce::MidiMessage& message);
} // namespace quillet
