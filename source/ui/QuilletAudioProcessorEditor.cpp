#include "ui/QuilletAudioProcessorEditor.h"

#include "config/ExampleFiles.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace quillet
{
namespace
{
// A button that says, when it cannot be pressed, why not.
void SetTip (juce::Button& button, bool enabled, const juce::String& tip, const juce::String& whyNot)
{
    button.setEnabled (enabled);
    button.setTooltip (enabled ? tip : whyNot);
}
} // namespace

QuilletAudioProcessorEditor::QuilletAudioProcessorEditor (QuilletAudioProcessor& audioProcessor)
    : juce::AudioProcessorEditor (audioProcessor),
      m_processor (audioProcessor),
      m_midiTable (audioProcessor.GetRequestEngine(), audioProcessor.GetMidiEventList())
{
    addAndMakeVisible (m_reloadAllButton);
    m_reloadAllButton.setButtonText ("Reload All");
    m_reloadAllButton.setTooltip ("Reads DC.csv and the files it names again (saving a file does the same by itself)");
    m_reloadAllButton.onClick = [this] { ReloadAll(); };

    addAndMakeVisible (m_clearButton);
    m_clearButton.setButtonText ("Clear");
    m_clearButton.setTooltip ("Empties the table");
    m_clearButton.onClick = [this] { Clear(); };

    m_showMidiEventsButton.setToggleState (m_processor.GetShowMidiEvents(), juce::sendNotification);
    addAndMakeVisible (m_showMidiEventsButton);
    m_showMidiEventsButton.setButtonText ("Show MIDI Events");
    m_showMidiEventsButton.onClick = [this] { m_processor.SetShowMidiEvents (m_showMidiEventsButton.getToggleState()); };

    addAndMakeVisible (m_copyMapRowsButton);
    m_copyMapRowsButton.setButtonText ("Copy map rows");
    m_copyMapRowsButton.onClick = [this] { m_midiTable.CopySelectedMapRows (false); };

    addAndMakeVisible (m_copyAnyValueButton);
    m_copyAnyValueButton.setButtonText ("Copy rows, any value");
    m_copyAnyValueButton.onClick = [this] { m_midiTable.CopySelectedMapRows (true); };

    addAndMakeVisible (m_sendAgainButton);
    m_sendAgainButton.setButtonText ("Send again");
    m_sendAgainButton.onClick = [this] { SendAgain(); };

    addChildComponent (m_createExampleButton);
    m_createExampleButton.setButtonText (kCreateExampleText);
    m_createExampleButton.setTooltip ("Makes the folder of DC.csv and puts Quillet's example configuration into it");
    m_createExampleButton.onClick = [this] { CreateExample(); };

    // A plug-in instance may read its own DC.csv (kept in the host's project).
    addChildComponent (m_chooseConfigButton);
    m_chooseConfigButton.setVisible (m_processor.IsPlugIn());
    m_chooseConfigButton.setButtonText ("Choose DC.csv...");
    m_chooseConfigButton.setTooltip ("This instance reads the DC.csv you choose; the project keeps the choice");
    m_chooseConfigButton.onClick = [this] { ChooseDeviceConfig(); };

    addAndMakeVisible (m_midiTable);
    m_midiTable.onSelectionChanged = [this] { SelectionChanged(); };
    // The summary counts the events that could not be shown.
    m_midiTable.onEventsChanged = [this] { timerCallback(); };
    m_midiTable.GetTableListBox().getHeader().setStretchToFitActive (true);
    SelectionChanged();

    setResizeLimits (kMinWidth, kMinHeight, 16384, 16384);
    setSize (1024, 420);
    setResizable (true, true);
    timerCallback();
    startTimer (1000);
}

QuilletAudioProcessorEditor::~QuilletAudioProcessorEditor() = default;

juce::String QuilletAudioProcessorEditor::GetSupportText()
{
    return juce::String ("Contact ") + kSupportEmailAddress + " for support/updates!";
}

int QuilletAudioProcessorEditor::GetTopAreaHeight() const noexcept
{
    const auto lines = juce::StringArray::fromLines (m_summary.trimEnd()).size();
    return juce::jmax (m_topAreaHeight, m_margin / 2 + lines * kLineHeight + m_margin / 2);
}

void QuilletAudioProcessorEditor::timerCallback()
{
    // DC.csv may come and go; the inputs may be enabled in Options meanwhile.
    const auto missing = platform::GetFileStatus (m_processor.GetConfiguration().deviceConfigFilePath).kind == platform::FileStatus::Kind::missing;

    if (m_createExampleButton.isVisible() != missing)
    {
        m_createExampleButton.setVisible (missing);
        resized();
    }

    const auto summary = m_processor.GetStatusText();

    if (summary != m_summary)
    {
        const auto grew = juce::StringArray::fromLines (summary.trimEnd()).size() != juce::StringArray::fromLines (m_summary.trimEnd()).size();
        m_summary = summary;

        if (grew)
            resized();

        repaint();
    }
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
    timerCallback();
    repaint();
}

void QuilletAudioProcessorEditor::SelectionChanged()
{
    const auto any = m_midiTable.GetTableListBox().getNumSelectedRows() > 0;
    const juce::String select = "Select rows of the table first (click, shift-click for a range, ctrl-click for one more)";
    SetTip (m_copyMapRowsButton, any, "Copies the selected events as MIDI map rows (Ctrl+C)", select);
    SetTip (m_copyAnyValueButton, any, "Copies the selected events as MIDI map rows with - as Value (Shift+Ctrl+C)", select);
    SetTip (m_sendAgainButton, any, "Sends the selected events' requests again, as if they had just arrived", select);
}

void QuilletAudioProcessorEditor::SendAgain()
{
    // Oldest first, as they came.
    auto messages = m_midiTable.GetSelectedMessages();

    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        m_processor.SendAgain (*it);
}

void QuilletAudioProcessorEditor::CreateExample()
{
    const auto folder = FolderPart (m_processor.GetConfiguration().deviceConfigFilePath);

    if (const auto problem = WriteExampleConfiguration (folder); ! problem.empty())
    {
        ShowAsyncMessageBox (juce::MessageBoxIconType::WarningIcon, "Configuration Error", FromUtf8 (problem));
        return;
    }

    m_processor.ReloadConfiguration();
    ConfigurationChanged();
}

void QuilletAudioProcessorEditor::ChooseDeviceConfig()
{
    const juce::File current (FromUtf8 (m_processor.GetConfiguration().deviceConfigFilePath));
    m_chooser = std::make_unique<juce::FileChooser> ("The DC.csv of this instance", current, "*.csv");
    m_chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                            [this] (const juce::FileChooser& chooser) {
                                const auto file = chooser.getResult();

                                if (file != juce::File())
                                    m_processor.ChooseDeviceConfigFile (file.getFullPathName().toStdString());
                            });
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
    // The summary as the window was laid out for it (see timerCallback): drawing
    // a newer text with another number of lines would put lines under the table.
    const auto width = getWidth();

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (kFontHeight);

    // The support line at the top right, beside the summary's first line (the
    // short version line); each line cut with "..." where it is longer than its
    // room, never wrapped onto the table.
    const auto support = GetSupportText();
    const auto supportWidth = g.getCurrentFont().getStringWidth (support);
    g.drawText (support, width - m_margin - supportWidth, m_margin / 2, supportWidth, kLineHeight, juce::Justification::centredRight);

    const auto left = m_buttonWidth + 2 * m_margin;
    const auto firstWidth = juce::jmax (0, width - left - supportWidth - 2 * m_margin);
    const auto fullWidth = juce::jmax (0, width - left - m_margin);
    const auto lines = juce::StringArray::fromLines (m_summary.trimEnd());

    for (int i = 0; i < lines.size(); ++i)
        g.drawFittedText (lines[i], left, m_margin / 2 + i * kLineHeight, i == 0 ? firstWidth : fullWidth, kLineHeight,
                          juce::Justification::centredLeft, 1, 1.0f);
}

void QuilletAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    m_summary = m_processor.GetStatusText();

    m_reloadAllButton.setBounds (m_margin, m_margin, m_buttonWidth, m_buttonHeight);
    m_chooseConfigButton.setBounds (m_margin, 2 * m_margin + m_buttonHeight, m_buttonWidth, m_buttonHeight);
    m_createExampleButton.setBounds (m_buttonWidth + 2 * m_margin, m_margin / 2 + 7 * kLineHeight, 260, 30);

    const auto top = juce::jmin (height, GetTopAreaHeight() + (m_createExampleButton.isVisible() ? 40 : 0));
    const auto bottom = juce::jmin (height - top, m_buttonHeight);
    const auto tableHeight = height - top - bottom;

    m_midiTable.setBounds (0, top, width, tableHeight);

    // The bottom strip, left to right; it fits the smallest window.
    auto strip = juce::Rectangle<int> (0, top + tableHeight, width, m_buttonHeight);
    const auto place = [&strip, this] (juce::Component& button, int buttonWidth) {
        strip.removeFromLeft (m_margin / 2 + (strip.getX() == 0 ? m_margin / 2 : 0));
        button.setBounds (strip.removeFromLeft (buttonWidth));
    };

    place (m_clearButton, m_buttonWidth);
    place (m_showMidiEventsButton, 170);
    place (m_copyMapRowsButton, 140);
    place (m_copyAnyValueButton, 180);
    place (m_sendAgainButton, 120);
}
} // namespace quillet
