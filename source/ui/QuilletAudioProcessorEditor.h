#pragma once

#include "processor/QuilletAudioProcessor.h"
#include "ui/MidiTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillet
{
/** Where users write for help; shown in the support line. */
inline constexpr const char* kSupportEmailAddress = "support@marrowick.com";

/** The Quillet window: "Reload All", "Clear", "Show MIDI Events", "Copy map rows"
    and "Copy rows, any value" (for the selected events), the status summary, the
    support line and the MIDI events table. Message thread only; created and
    destroyed by the host any number of times while the processor lives. */
class QuilletAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuilletAudioProcessorEditor (QuilletAudioProcessor& audioProcessor);
    ~QuilletAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The children, for the tests and tools that drive the editor as a user would.
    juce::TextButton& GetReloadAllButton() noexcept { return m_reloadAllButton; }
    juce::TextButton& GetClearButton() noexcept { return m_clearButton; }
    juce::ToggleButton& GetShowMidiEventsButton() noexcept { return m_showMidiEventsButton; }
    juce::TextButton& GetCopyMapRowsButton() noexcept { return m_copyMapRowsButton; }
    juce::TextButton& GetCopyAnyValueButton() noexcept { return m_copyAnyValueButton; }
    MidiTable& GetMidiTable() noexcept { return m_midiTable; }

    /** Shows what a configuration load changed: the summary and the table's Action
        and Request cells. */
    void ConfigurationChanged();

    /** The support line: "Contact <address> for support/updates!". */
    static juce::String GetSupportText();

private:
    void ReloadAll();
    void Clear();
    void SelectionChanged();

    QuilletAudioProcessor& m_processor;
    MidiTable m_midiTable;
    juce::TextButton m_reloadAllButton;
    juce::TextButton m_clearButton;
    juce::ToggleButton m_showMidiEventsButton;
    juce::TextButton m_copyMapRowsButton;
    juce::TextButton m_copyAnyValueButton;
    int m_topAreaHeight = 140;
    int m_margin = 20;
    int m_buttonWidth = 100;
    int m_buttonHeight = 50;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilletAudioProcessorEditor)
};
} // namespace quillet
