#pragma once

#include "engine/RequestEngine.h"
#include "processor/MidiEventList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillet
{
/** The received MIDI events, newest first, in nine columns: when each arrived, the message's texts,
    the Action its map row names, the inner request, and what the posting path did
    with the event (Result). Rows can be selected (click, shift-click for a range,
    ctrl-click to add or remove one); the selection stays on its events as new ones
    arrive, and Ctrl+C (Shift+Ctrl+C) copies them as MIDI map rows (with any value).

    Message thread only. Every cell is a juce::Label, rebuilt on each refresh, that
    leaves mouse clicks to its row. The Action and Request cells run the engine
    (taking its mutex) as a preview: on a copy of the state flags and VarA, so
    drawing the table never changes what the next post sends. A row whose request
    the posting path built (sent, or built in a dry run) shows that request.
    Selecting changes nothing that is shown or sent. */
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
        requestColumn,
        resultColumn,
        timeColumn ///< shown first: when the event arrived, HH:MM:SS.mmm
    };

    /** Both outlive the table. Installs the list's change callback. */
    MidiTable (RequestEngine& engine, MidiEventList& eventList);

    /** Removes the list's change callback first, so the timer no longer calls in. */
    ~MidiTable() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** The selected events, top to bottom (newest first). */
    std::vector<juce::MidiMessage> GetSelectedMessages() const;

    /** The selected events as MIDI map rows in the installed map's column order
        (see MakeMapRows), with "-" as Value when anyValue. */
    juce::String GetSelectedMapRows (bool anyValue) const;

    /** Puts GetSelectedMapRows on the system clipboard; nothing when no row is
        selected. */
    void CopySelectedMapRows (bool anyValue) const;

    /** Called when the user's selection changes (not when rows move under it). */
    std::function<void()> onSelectionChanged;

    /** Called after the table has followed a change of the event list. */
    std::function<void()> onEventsChanged;

    /** The list box, for the editor's tests and layout. */
    juce::TableListBox& GetTableListBox() noexcept { return m_table; }

    /** The text a cell of the given row and column shows. */
    juce::String GetCellText (int rowNumber, int columnId);

    /** The colour of a cell's text: for the Result column green for a 2xx reply, red
        for a failure or a status of 400 and above; otherwise the label's default. */
    juce::Colour GetCellColour (int rowNumber, int columnId);

private:
    static std::unique_ptr<juce::TableHeaderComponent> CreateHeader();

    /** The index in the event list of a table row (row 0 is the newest), if any. */
    std::optional<std::size_t> IndexOfRow (int rowNumber) const;

    /** True when the message's map row gives a request (or an expansion error). */
    bool WouldRequest (const juce::MidiMessage& message);

    /** Shows the list as it is now, with the selection on the same entries. */
    void EventsChanged();

    RequestEngine& m_engine;
    MidiEventList& m_eventList;
    juce::TableListBox m_table;
    std::vector<std::uint64_t> m_selectedEntries; // entry numbers (see MidiEventList::droppedCount)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTable)
};

/** The Action cell of the message's map row, or "(None assigned)". An error of the
    engine gives "Error: " and its text. */
juce::String GetMidiActionText (RequestEngine& engine, const juce::MidiMessage& message);

/** The inner request the message would expand to now (a preview that leaves the
    state flags and VarA alone), or "-" when it gives none. An error of the engine
    gives "Error: " and its text. */
juce::String GetMidiRequestText (RequestEngine& engine, const juce::MidiMessage& message);

/** The Result cell: "200 OK" (the status and its reason) or libcurl's error text
    for a sent request, "dry run", "Error: <what>" for an expansion that failed,
    "not sent: not last in its block" for an earlier event of a block that maps to
    a request (wouldRequest), and empty for the rest. */
juce::String GetResultText (const RequestOutcome& outcome, bool wouldRequest);

/** The Time cell: the local time of arrival, "HH:MM:SS.mmm"; empty for 0. */
juce::String GetArrivalText (std::int64_t arrivalMs);

/** The reason phrase of an HTTP status ("Not Found" for 404); empty when unknown. */
juce::String GetHttpReasonPhrase (long status);
} // namespace quillet
