#include "engine/MidiText.h"

#include "platform/Utf8.h"

namespace quillet
{
namespace
{
int Byte (const juce::MidiMessage& message, int index)
{
    return index < message.getRawDataSize() ? message.getRawData()[index] : 0;
}

int Status (const juce::MidiMessage& message) { return Byte (message, 0); }
int Kind (const juce::MidiMessage& message) { return Status (message) & 0xF0; }

// The type tests of juce::MidiMessage, reading only bytes the message has.
bool IsNoteOn (const juce::MidiMessage& m) { return Kind (m) == 0x90 && Byte (m, 2) != 0; }
bool IsNoteOff (const juce::MidiMessage& m) { return Kind (m) == 0x80 || (Kind (m) == 0x90 && Byte (m, 2) == 0); }
bool IsController (const juce::MidiMessage& m) { return Kind (m) == 0xB0; }

// Sharps, octave = note / 12 - 2, so that note 60 is C3.
std::string NoteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    if (note < 0 || note > 127)
        return {};

    return names[note % 12] + std::to_string (note / 12 - 2);
}

std::string ChannelText (const juce::MidiMessage& message)
{
    const auto status = Status (message);
    return std::to_string (status >= 0xF0 ? 0 : (status & 0x0F) + 1);
}

std::string TypeText (const juce::MidiMessage& message)
{
    const auto kind = Kind (message);

    if (IsNoteOn (message))
        return "Note on";
    if (IsNoteOff (message))
        return "Note off";
    if (kind == 0xC0)
        return "Program change";
    if (kind == 0xE0)
        return "Pitch wheel";
    if (kind == 0xA0)
        return "Aftertouch";
    if (kind == 0xD0)
        return "Channel pressure";
    if (IsController (message) && Byte (message, 1) == 123)
        return "All notes off";
    if (IsController (message) && Byte (message, 1) == 120)
        return "All sound off";
    if (Status (message) == 0xFF)
        return "Meta event";
    if (IsController (message))
        return "Controller";

    return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 1).toStdString();
}

std::string ControllerText (const juce::MidiMessage& message)
{
    return IsController (message) ? std::to_string (Byte (message, 1)) : std::string ("-");
}

std::string ValueText (const juce::MidiMessage& message)
{
    const auto kind = Kind (message);

    if (IsNoteOn (message) || IsNoteOff (message))
        return NoteName (Byte (message, 1));
    if (kind == 0xC0)
        return std::to_string (Byte (message, 1));
    if (kind == 0xE0)
        return std::to_string (Byte (message, 1) + 128 * Byte (message, 2));
    if (kind == 0xA0)
        return NoteName (Byte (message, 1)) + ": " + std::to_string (Byte (message, 2));
    if (kind == 0xD0)
        return std::to_string (Byte (message, 1));
    if (IsController (message))
        return std::to_string (Byte (message, 2));

    return {};
}

} // namespace

juce::String GetNoteNameText (int noteNumber) { return FromUtf8 (NoteName (noteNumber)); }
juce::String GetMidiChannelText (const juce::MidiMessage& message) { return FromUtf8 (ChannelText (message)); }
juce::String GetMidiTypeText (const juce::MidiMessage& message) { return FromUtf8 (TypeText (message)); }
juce::String GetMidiControllerNumberText (const juce::MidiMessage& message) { return FromUtf8 (ControllerText (message)); }
juce::String GetMidiValueText (const juce::MidiMessage& message) { return FromUtf8 (ValueText (message)); }

MidiMatchTexts GetMidiMatchTexts (const juce::MidiMessage& message)
{
    return { ChannelText (message), TypeText (message), ControllerText (message), ValueText (message) };
}

juce::String GetMidiDescriptionText (const juce::MidiMessage& message)
{
    auto text = GetMidiTypeText (message);

    if (IsController (message))
    {
        const auto controller = Byte (message, 1);
        const auto* name = juce::MidiMessage::getControllerName (controller);
        text << " " << (name != nullptr ? juce::String (name) : juce::String (controller));
    }

    text << " (" << GetMidiValueText (message) << ")";

    if (Kind (message) == 0x80 || Kind (message) == 0x90)
        text << " Velocity " << juce::String (Byte (message, 2));

    return text;
}
} // namespace quillet
