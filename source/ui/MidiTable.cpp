/*
 * Shows the received MIDI events as a table, newest first, one row for each entry of
 * MidiEventList. Each cell is a fresh label. Its text comes from the message helpers, from the
 * engine's map lookup and preview, or from the RequestOutcome the posting path stored with the
 * event, which also colours the Result column. The selection is kept as entry numbers
 * (droppedCount plus list index) so that it stays on the same events as new ones push rows down.
 * EventsChanged, hooked to the list's onChanged for the table's lifetime, refreshes the rows and
 * restores that selection. Command+C copies the selected messages as map rows.
 */
#include "ui/MidiTable.h"

#include "engine/MapRows.h"
#include "engine/MidiText.h"
#include "platform/Utf8.h"
#include "processor/RequestOutcome.h"

#include <exception>

namespace quillet
{
namespace
{
// Engine exceptions become cell text, so building a cell never lets them escape.
juce::String ErrorText (const char* what)
{
    return "Error: " + FromUtf8 (what);
}
} // namespace

juce::String GetMidiActionText (RequestEngine& engine, const juce::MidiMessage& message)
{
    try
    {
        std::string action;
        std::vector<std::string> row;
        // "(None assigned)" when no map row matches the message.
        return engine.FindMapAction (message, action, row) ? FromUtf8 (action) : juce::String ("(None assigned)");
    }
    catch (const std::exception& e)
    {
        return ErrorText (e.what());
    }
}

juce::String GetMidiRequestText (RequestEngine& engine, const juce::MidiMessage& message)
{
    try
    {
        std::string action, innerRequest, body;
        RequestTarget target;

        // This previews against the configuration now installed, which is why GetCellText prefers
        // the request stored in the outcome when there is one.
        if (! engine.PreviewRequest (message, action, innerRequest, body, target))
            return "-";

        return FromUtf8 (DescribeRequest (DescribeTarget (target), innerRequest));
    }
    catch (const std::exception& e)
    {
        return ErrorText (e.what());
    }
}

juce::String GetHttpReasonPhrase (long status)
{
    // Only these codes get a phrase. Any other code gives an empty phrase, and statusText trims
    // the space that would be left.
    static const std::pair<long, const char*> phrases[] = {
        { 200, "OK" },
        { 201, "Created" },
        { 202, "Accepted" },
        { 204, "No Content" },
        { 301, "Moved Permanently" },
        { 302, "Found" },
        { 303, "See Other" },
        { 304, "Not Modified" },
        { 307, "Temporary Redirect" },
        { 308, "Permanent Redirect" },
        { 400, "Bad Request" },
        { 401, "Unauthorized" },
        { 403, "Forbidden" },
        { 404, "Not Found" },
        { 405, "Method Not Allowed" },
        { 408, "Request Timeout" },
        { 409, "Conflict" },
        { 413, "Content Too Large" },
        { 415, "Unsupported Media Type" },
        { 422, "Unprocessable Content" },
        { 429, "Too Many Requests" },
        { 500, "Internal Server Error" },
        { 501, "Not Implemented" },
        { 502, "Bad Gateway" },
        { 503, "Service Unavailable" },
        { 504, "Gateway Timeout" },
    };

    for (const auto& [code, phrase] : phrases)
        if (code == status)
            return phrase;

    return {};
}

juce::String GetArrivalText (std::int64_t arrivalMs)
{
    // Zero is RequestOutcome's default, meaning no arrival time was stamped, so the cell stays
    // blank.
    if (arrivalMs == 0)
        return {};

    const juce::Time time (arrivalMs);
    // The milliseconds are zero-padded to three digits, so 5 ms shows as ".005".
    return time.formatted ("%H:%M:%S.") + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);
}

juce::String GetResultText (const RequestOutcome& outcome, bool wouldRequest)
{
    using Kind = RequestOutcome::Kind;

    // "200 OK", and the transfer's note if it has one.
    const auto statusText = [&] {
        // For example, 404 gives "404 Not Found", while 418 gives "418 " trimmed to "418".
        const auto status = (juce::String (outcome.httpStatus) + " " + GetHttpReasonPhrase (outcome.httpStatus)).trimEnd();
        return outcome.error.empty() ? status : status + "; " + FromUtf8 (outcome.error);
    };

    switch (outcome.kind)
    {
        case Kind::posted: return statusText();
        // A status of 0 means no reply arrived, so only libcurl's error text is shown.
        case Kind::failed: return outcome.httpStatus != 0 ? statusText() : FromUtf8 (outcome.error);
        case Kind::dryRun: return "dry run";
        case Kind::noHandle: return "not sent: no libcurl handle";
        case Kind::expansionFailed: return "Error: " + FromUtf8 (outcome.error);
        // An event that was not last gets a note only when it would have produced a request;
        // otherwise the cell is empty.
        case Kind::notLast: return wouldRequest ? juce::String ("not sent: not last in its block") : juce::String();
        case Kind::waiting: return "waiting";
        case Kind::replaced: return "not sent: a newer message came first";
        case Kind::none: return {};
    }

    // Reached only for a value outside the enum.
    return {};
}

// The table's model is this object. Multiple selection is on, but clicking does not toggle a row,
// so a plain click replaces the selection.
MidiTable::MidiTable (RequestEngine& engine, MidiEventList& eventList)
    : m_engine (engine),
      m_eventList (eventList),
      m_table ({}, nullptr)
{
    addAndMakeVisible (m_table);
    m_table.setModel (this);
    m_table.setMultipleSelectionEnabled (true);
    m_table.setClickingTogglesRowSelection (false);
    m_table.setHeader (CreateHeader());
    m_eventList.onChanged = [this] { EventsChanged(); };
}

MidiTable::~MidiTable()
{
    // Unhooked so that the list never calls into a destroyed table.
    m_eventList.onChanged = nullptr;
}

std::unique_ptr<juce::TableHeaderComponent> MidiTable::CreateHeader()
{
    auto header = std::make_unique<juce::TableHeaderComponent>();
    // The order is fixed (newest first), so sorting is turned off.
    constexpr auto flags = juce::TableHeaderComponent::notSortable;

    // The arguments are the name, column id, initial width, minimum width 30, and no maximum (-1).
    header->addColumn ("Time", timeColumn, 90, 30, -1, flags);
    header->addColumn ("Channel", channelColumn, 50, 30, -1, flags);
    header->addColumn ("Description", descriptionColumn, 200, 30, -1, flags);
    header->addColumn ("Type", typeColumn, 100, 30, -1, flags);
    header->addColumn ("Controller #", controllerColumn, 50, 30, -1, flags);
    header->addColumn ("Value", valueColumn, 50, 30, -1, flags);
    header->addColumn ("Action", actionColumn, 150, 30, -1, flags);
    header->addColumn ("Request", requestColumn, 300, 30, -1, flags);
    header->addColumn ("Result", resultColumn, 160, 30, -1, flags);
    return header;
}

void MidiTable::resized()
{
    m_table.setBounds (getLocalBounds());
}

int MidiTable::getNumRows()
{
    return (int) m_eventList.events.size();
}

void MidiTable::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
}
// Nothing is drawn here; every cell is the label made by refreshComponentForCell.
void MidiTable::paintCell (juce::Graphics&, int, int, int, int, bool) {}

std::optional<std::size_t> MidiTable::IndexOfRow (int rowNumber) const
{
    const auto count = (int) m_eventList.events.size();

    // For example, with 5 events, row 0 maps to index 4 and row 4 to index 0. Any other row number
    // gives nullopt.
    if (rowNumber < 0 || rowNumber >= count)
        return std::nullopt;

    // Row 0 is the newest message.
    return (std::size_t) (count - 1 - rowNumber);
}

juce::String MidiTable::GetCellText (int rowNumber, int columnId)
{
    const auto row = IndexOfRow (rowNumber);

    if (! row)
        return {};

    const auto index = *row;
    const auto& message = m_eventList.events[index];
    const auto& outcome = m_eventList.OutcomeAt (index);
    // A row whose request was built by the posting path shows that request.
    const bool built = outcome.HasRequest();

    switch (columnId)
    {
        case timeColumn: return GetArrivalText (outcome.arrivalMs);
        case channelColumn: return GetMidiChannelText (message);
        case descriptionColumn: return GetMidiDescriptionText (message);
        case typeColumn: return GetMidiTypeText (message);
        case controllerColumn: return GetMidiControllerNumberText (message);
        case valueColumn: return GetMidiValueText (message);
        case actionColumn: return GetMidiActionText (m_engine, message);
        case requestColumn: return built ? FromUtf8 (DescribeRequest (outcome.target, outcome.innerRequest)) : GetMidiRequestText (m_engine, message);
        // The && evaluates WouldRequest, and with it an engine preview, only for events that were
        // not last.
        case resultColumn: return GetResultText (outcome, outcome.kind == RequestOutcome::Kind::notLast && WouldRequest (message));
        default: return {};
    }
}

bool MidiTable::WouldRequest (const juce::MidiMessage& message)
{
    try
    {
        std::string action, innerRequest, body;
        // This preview takes no target; the name is given only to the overload.
        return m_engine.PreviewRequest (message, action, innerRequest, body);
    }
    catch (const std::exception&)
    {
        // Counting an engine error as a request means the row still says "not sent" for such an
        // event.
        return true; // it would be tried, and fail
    }
}

juce::Colour MidiTable::GetCellColour (int rowNumber, int columnId)
{
    const auto row = IndexOfRow (rowNumber);

    // Only Result cells are coloured. The transparent default tells refreshComponentForCell to
    // keep the label's own colour.
    if (columnId != resultColumn || ! row)
        return {};

    using Kind = RequestOutcome::Kind;
    const auto& outcome = m_eventList.OutcomeAt (*row);

    switch (outcome.kind)
    {
        case Kind::posted:
            // Only 2xx statuses are green; other statuses below 400 keep the default colour.
            return outcome.httpStatus >= 200 && outcome.httpStatus < 300 ? juce::Colours::limegreen : juce::Colour();
        case Kind::failed:
        case Kind::noHandle:
        case Kind::expansionFailed:
            return juce::Colours::red;
        case Kind::dryRun:
        case Kind::notLast:
        case Kind::waiting:
        case Kind::replaced:
        case Kind::none:
            return {};
    }

    return {};
}

juce::Component* MidiTable::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                     juce::Component* existingComponentToUpdate)
{
    // The old component is always deleted and a new label is built, so a cell never shows stale
    // text.
    delete existingComponentToUpdate;

    if (rowNumber < 0 || rowNumber >= getNumRows())
        return nullptr;

    auto* label = new juce::Label ({}, GetCellText (rowNumber, columnId));
    label->setInterceptsMouseClicks (false, false); // clicks select the row
    const auto colour = GetCellColour (rowNumber, columnId);

    if (! colour.isTransparent())
        label->setColour (juce::Label::textColourId, colour);

    return label;
}

void MidiTable::EventsChanged()
{
    // Taken first: the list box may report a shrunk selection while it updates.
    const auto selectedEntries = m_selectedEntries;
    m_table.updateContent();

    // Rows count from the newest entry, so they move as entries arrive; the
    // selection stays on the entries it was made on (those still listed).
    juce::SparseSet<int> rows;
    // An entry e sits at list index e - first and so at row count-1-(e-first). For example, with
    // droppedCount 10 and 5 events, entry 12 is index 2, which is row 2, added as the range [2,3).
    const auto first = m_eventList.droppedCount;
    const auto count = (std::uint64_t) m_eventList.events.size();
    std::vector<std::uint64_t> listed;

    for (const auto entry : selectedEntries)
    {
        if (entry >= first && entry < first + count)
        {
            rows.addRange ({ (int) (count - 1 - (entry - first)), (int) (count - (entry - first)) });
            listed.push_back (entry);
        }
    }

    // Entries that have been dropped from the list leave the selection.
    m_selectedEntries = std::move (listed);
    // No notification, so selectedRowsChanged does not rebuild m_selectedEntries from this
    // programmatic change.
    m_table.setSelectedRows (rows, juce::dontSendNotification);

    if (onEventsChanged)
        onEventsChanged();
}

void MidiTable::selectedRowsChanged (int)
{
    // The selection is recomputed from scratch as entry numbers, which EventsChanged maps back to
    // rows.
    m_selectedEntries.clear();
    const auto selected = m_table.getSelectedRows();

    for (int i = 0; i < selected.size(); ++i)
        if (const auto index = IndexOfRow (selected[i]))
            m_selectedEntries.push_back (m_eventList.droppedCount + *index);

    if (onSelectionChanged)
        onSelectionChanged();
}

std::vector<juce::MidiMessage> MidiTable::GetSelectedMessages() const
{
    std::vector<juce::MidiMessage> messages;
    // The rows come in ascending order, so the messages are newest first.
    const auto selected = m_table.getSelectedRows();

    for (int i = 0; i < selected.size(); ++i)
        if (const auto index = IndexOfRow (selected[i]))
            messages.push_back (m_eventList.events[*index]);

    return messages;
}

juce::String MidiTable::GetSelectedMapRows (bool anyValue) const
{
    // anyValue is passed through to MakeMapRows, together with the header of the installed map.
    return FromUtf8 (MakeMapRows (GetSelectedMessages(), m_engine.GetMidiMapHeader(), anyValue));
}

void MidiTable::CopySelectedMapRows (bool anyValue) const
{
    const auto rows = GetSelectedMapRows (anyValue);

    // An empty result leaves the clipboard unchanged.
    if (rows.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (rows);
}

bool MidiTable::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Shift+Command+C copies with anyValue set. The key is consumed; any other key returns false,
    // so the list box and parent components still handle it.
    if (modifiers.isCommandDown() && (key.getKeyCode() == 'C' || key.getKeyCode() == 'c'))
    {
        CopySelectedMapRows (modifiers.isShiftDown());
        return true;
    }

    return false;
}
} // namespace quillet
