#pragma once

#include "processor/QuilletAudioProcessor.h"
#include "ui/MidiTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillet
{
/** Where users write for help; shown in the support line. */
inline constexpr const char* kSupportEmailAddress = "support@marrowick.com";

/** The button that creates DC.csv's folder with the example files, as the box for
    a missing DC.csv names it. */
inline constexpr const char* kCreateExampleText = "Create example configuration";

/** The Quillet window: "Reload All", "Clear", "Show MIDI Events", "Copy map rows",
    "Copy rows, any value" and "Send again" (for the selected events), "Create
    example configuration" while DC.csv is missing, the status summary, the
    support line and the MIDI events table. Laid out for every size down to
    kMinWidth × kMinHeight: the summary's lines are cut with "..." rather than
    wrapped, the top area grows with them, and the table's columns stretch to its
    width. Once a second it looks again at what the summary shows (the MIDI inputs
    enabled, DC.csv there or not). Message thread only; created and destroyed by
    the host any number of times while the processor lives. */
class QuilletAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    static constexpr int kMinWidth = 900;
    static constexpr int kMinHeight = 420;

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
    juce::TextButton& GetSendAgainButton() noexcept { return m_sendAgainButton; }
    juce::TextButton& GetCreateExampleButton() noexcept { return m_createExampleButton; }

    /** In a plug-in host: "Choose DC.csv...", the instance's own device configuration. */
    juce::TextButton& GetChooseConfigButton() noexcept { return m_chooseConfigButton; }
    MidiTable& GetMidiTable() noexcept { return m_midiTable; }

    /** Shows what a configuration load changed: the summary and the table's Action
        and Request cells. */
    void ConfigurationChanged();

    /** The support line: "Contact <address> for support/updates!". */
    static juce::String GetSupportText();

    /** The height of the area above the table for the summary's lines. */
    int GetTopAreaHeight() const noexcept;

private:
    void timerCallback() override;
    void ReloadAll();
    void Clear();
    void SelectionChanged();
    void SendAgain();
    void CreateExample();
    void ChooseDeviceConfig();

    QuilletAudioProcessor& m_processor;
    MidiTable m_midiTable;
    juce::TextButton m_reloadAllButton;
    juce::TextButton m_clearButton;
    juce::ToggleButton m_showMidiEventsButton;
    juce::TextButton m_copyMapRowsButton;
    juce::TextButton m_copyAnyValueButton;
    juce::TextButton m_sendAgainButton;
    juce::TextButton m_createExampleButton;
    juce::TextButton m_chooseConfigButton;
    std::unique_ptr<juce::FileChooser> m_chooser;
    juce::SharedResourcePointer<juce::TooltipWindow> m_tooltips;
    juce::String m_summary;    // as painted last
    int m_topAreaHeight = 140; // at least; grows with the summary's lines
    int m_margin = 20;
    int m_buttonWidth = 100;
    int m_buttonHeight = 50;
    static constexpr float kFontHeight = 17.0f;
    static constexpr int kLineHeight = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilletAudioProcessorEditor)
};
} // namespace quillet
