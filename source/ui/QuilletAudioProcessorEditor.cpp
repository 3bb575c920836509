#include "ui/QuilletAudioProcessorEditor.h"

#include "platform/MessageBox.h"

namespace quillet
{
QuilletAudioProcessorEditor::QuilletAudioProcessorEditor (QuilletAudioProcessor& audioProcessor)
    : juce::AudioProcessorEditor (audioProcessor),
      m_processor (audioProcessor),
      m_midiTable (audioProcessor.GetRequestEngine(), audioProcessor.GetMidiEventList())
{
    addAndMakeVisible (m_reloadAllButton);
    m_reloadAllButton.setButtonText ("Reload All");
    m_reloadAllButton.onClick = [this] { ReloadAll(); };

    addAndMakeVisible (m_clearButton);
    m_clearButton.setButtonText ("Clear");
    m_clearButton.onClick = [this] { Clear(); };

    m_showMidiEventsButton.setToggleState (m_processor.GetShowMidiEvents(), juce::sendNotification);
    addAndMakeVisible (m_showMidiEventsButton);
    m_showMidiEventsButton.setButtonText ("Show MIDI Events");
    m_showMidiEventsButton.onClick = [this] { m_processor.SetShowMidiEvents (m_showMidiEventsButton.getToggleState()); };

    addAndMakeVisible (m_copyMapRowsButton);
    m_copyMapRowsButton.setButtonText ("Copy map rows");
    m_copyMapRowsButton.setTooltip ("Copies the selected events as MIDI map rows (Ctrl+C)");
    m_copyMapRowsButton.onClick = [this] { m_midiTable.CopySelectedMapRows (false); };

    addAndMakeVisible (m_copyAnyValueButton);
    m_copyAnyValueButton.setButtonText ("Copy rows, any value");
    m_copyAnyValueButton.setTooltip ("Copies the selected events as MIDI map rows with - as Value (Shift+Ctrl+C)");
    m_copyAnyValueButton.onClick = [this] { m_midiTable.CopySelectedMapRows (true); };

    addAndMakeVisible (m_midiTable);
    m_midiTable.onSelectionChanged = [this] { SelectionChanged(); };
    // The summary counts the events that could not be shown.
    m_midiTable.onEventsChanged = [this] { repaint (0, 0, getWidth(), m_topAreaHeight); };
    SelectionChanged();

    setSize (1024, 400);
    setResizable (true, true);
}

QuilletAudioProcessorEditor::~QuilletAudioProcessorEditor() = default;

juce::String QuilletAudioProcessorEditor::GetSupportText()
{
    return juce::String ("Contact ") + kSupportEmailAddress + " for support/updates!";
}

void QuilletAudioProcessorEditor::ReloadAll()
{
    if (m_processor.ReloadConfiguration())
        ShowAsyncMessageBox (juce::MessageBoxIconType::InfoIcon, "Reloading All", "All Reloaded!");

    ConfigurationChanged();
}

void QuilletAudioProcessorEditor::ConfigurationChanged()
{
    m_midiTable.GetTableListBox().updateContent();
    repaint();
}

void QuilletAudioProcessorEditor::SelectionChanged()
{
    const auto any = m_midiTable.GetTableListBox().getNumSelectedRows() > 0;
    m_copyMapRowsButton.setEnabled (any);
    m_copyAnyValueButton.setEnabled (any);
}

void QuilletAudioProcessorEditor::Clear()
{
    auto& list = m_processor.GetMidiEventList();
    list.Clear();

    if (list.onChanged)
        list.onChanged();
}

void QuilletAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto width = getWidth();

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (17.0f);

    g.drawMultiLineText (m_processor.GetStatusText(), m_buttonWidth + 2 * m_margin, m_margin,
                         width - juce::jmin (width, 140), juce::Justification::left, 1.0f);
    g.drawMultiLineText (GetSupportText(), width - 400, m_margin, 400, juce::Justification::centred, 1.0f);
}

void QuilletAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    m_reloadAllButton.setBounds (m_margin, m_margin, m_buttonWidth, m_buttonHeight);

    const auto top = juce::jmin (height, m_topAreaHeight);
    const auto bottom = juce::jmin (height - top, m_buttonHeight);
    const auto tableHeight = height - top - bottom;

    m_midiTable.setBounds (0, top, width, tableHeight);
    m_clearButton.setBounds (m_margin, top + tableHeight, m_buttonWidth, m_buttonHeight);
    m_showMidiEventsButton.setBounds (m_buttonWidth + 2 * m_margin, top + tableHeight, 2 * m_buttonWidth, m_buttonHeight);
    m_copyMapRowsButton.setBounds (3 * m_buttonWidth + 3 * m_margin, top + tableHeight, m_buttonWidth * 3 / 2, m_buttonHeight);
    m_copyAnyValueButton.setBounds (m_buttonWidth * 9 / 2 + 4 * m_margin, top + tableHeight, 2 * m_buttonWidth, m_buttonHeight);
}
} // namespace quillet
