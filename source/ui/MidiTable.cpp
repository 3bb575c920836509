#include "ui/MidiTable.h"

#include "engine/MidiText.h"
#include "platform/Utf8.h"

#include <exception>

namespace quillet
{
namespace
{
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
        return engine.BuildRequest (message, action, innerRequest, body) ? FromUtf8 (innerRequest) : juce::String ("-");
    }
    catch (const std::exception& e)
    {
        return ErrorText (e.what());
    }
}

MidiTable::MidiTable (RequestEngine& engine, MidiEventList& eventList)
    : m_engine (engine),
      m_eventList (eventList),
      m_table ({}, nullptr)
{
    addAndMakeVisible (m_table);
    m_table.setModel (this);
    m_table.setClickingTogglesRowSelection (false);
    m_table.setHeader (CreateHeader());
    m_eventList.onChanged = [this] { m_table.updateContent(); };
}

MidiTable::~MidiTable()
{
    m_eventList.onChanged = nullptr;
}

std::unique_ptr<juce::TableHeaderComponent> MidiTable::CreateHeader()
{
    auto header = std::make_unique<juce::TableHeaderComponent>();
    constexpr auto flags = juce::TableHeaderComponent::notSortable;

    header->addColumn ("Channel", channelColumn, 50, 30, -1, flags);
    header->addColumn ("Description", descriptionColumn, 200, 30, -1, flags);
    header->addColumn ("Type", typeColumn, 100, 30, -1, flags);
    header->addColumn ("Controller #", controllerColumn, 50, 30, -1, flags);
    header->addColumn ("Value", valueColumn, 50, 30, -1, flags);
    header->addColumn ("Action", actionColumn, 150, 30, -1, flags);
    header->addColumn ("Request", requestColumn, 300, 30, -1, flags);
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

void MidiTable::paintRowBackground (juce::Graphics&, int, int, int, bool) {}
void MidiTable::paintCell (juce::Graphics&, int, int, int, int, bool) {}

juce::String MidiTable::GetCellText (int rowNumber, int columnId)
{
    const auto count = (int) m_eventList.events.size();

    if (rowNumber < 0 || rowNumber >= count)
        return {};

    // Row 0 is the newest message.
    const auto message = m_eventList.events[(std::size_t) (count - 1 - rowNumber)];

    switch (columnId)
    {
        case channelColumn: return GetMidiChannelText (message);
        case descriptionColumn: return GetMidiDescriptionText (message);
        case typeColumn: return GetMidiTypeText (message);
        case controllerColumn: return GetMidiControllerNumberText (message);
        case valueColumn: return GetMidiValueText (message);
        case actionColumn: return GetMidiActionText (m_engine, message);
        case requestColumn: return GetMidiRequestText (m_engine, message);
        default: return {};
    }
}

juce::Component* MidiTable::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                     juce::Component* existingComponentToUpdate)
{
    delete existingComponentToUpdate;

    if (rowNumber < 0 || rowNumber >= getNumRows())
        return nullptr;

    return new juce::Label ({}, GetCellText (rowNumber, columnId));
}
} // namespace quillet
