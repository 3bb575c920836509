#pragma once

#include "engine/RequestEngine.h"
#include "processor/MidiEventList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillet
{
/** The received MIDI events, newest first, in seven columns: the message's texts,
    the Action its map row names and the inner request its expansion gives.

    Message thread only. Every cell is a juce::Label, rebuilt on each refresh; the
    Action and Request cells run the engine (taking its mutex) and the Request cell
    changes the state flags and VarA exactly as a post of that event would. */
class MidiTable : public juce::Component,
                  public juce::TableListBoxModel
{
public:
    enum ColumnId
    {
        channelColumn = 1,
        descriptionColumn,
        typeColumn,
        controllerColumn,
        valueColumn,
        actionColumn,
        requestColumn
    };

    /** Both outlive the table. Installs the list's change callback. */
    MidiTable (RequestEngine& engine, MidiEventList& eventList);

    /** Removes the list's change callback first, so the timer no longer calls in. */
    ~MidiTable() override;

    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;

    /** The list box, for the editor's tests and layout. */
    juce::TableListBox& GetTableListBox() noexcept { return m_table; }

    /** The text a cell of the given row and column shows. */
    juce::String GetCellText (int rowNumber, int columnId);

private:
    static std::unique_ptr<juce::TableHeaderComponent> CreateHeader();

    RequestEngine& m_engine;
    MidiEventList& m_eventList;
    juce::TableListBox m_table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTable)
};

/** The Action cell of the message's map row, or "(None assigned)". An error of the
    engine gives "Error: " and its text. */
juce::String GetMidiActionText (RequestEngine& engine, const juce::MidiMessage& message);

/** The inner request the message expands to, or "-" when it gives none. An error
    of the engine gives "Error: " and its text. */
juce::String GetMidiRequestText (RequestEngine& engine, const juce::MidiMessage& message);
} // namespace quillet
