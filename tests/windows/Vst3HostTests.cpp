// The Windows VST3 loaded by JUCE's own hosting classes, as a Windows DAW loads
// it (under Wine here): the instance is given a DC.csv of its own through the
// plug-in state, three "Mute" messages go in as blocks, the track's audio must
// come through bit for bit, and the plug-in's log must show the three requests
// answered by the receiver, in order. No Quillet code is linked: the program
// sees the plug-in only through the VST3 interface.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A folder of the test's own in the temporary folder, deleted at the end.
class Folder
{
public:
    Folder() { m_folder.createDirectory(); }
    ~Folder() { m_folder.deleteRecursively(); }
    juce::File File (const juce::String& name) const { return m_folder.getChildFile (name); }

private:
    juce::File m_folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("quillet-vst3-host-" + juce::String (juce::Time::currentTimeMillis()));
};

// The lines of the plug-in's logs written since the time given.
juce::StringArray LogLinesSince (juce::Time start)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Marrowick");
    juce::StringArray lines;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "Quillet*.txt"))
        if (file.getLastModificationTime() >= start)
            lines.addLines (file.loadFileAsString());

    return lines;
}

int CountLines (const juce::StringArray& lines, const juce::String& part)
{
    int count = 0;

    for (const auto& line : lines)
        count += line.contains (part) ? 1 : 0;

    return count;
}
} // namespace

// Needs QUILLET_RECEIVER_PORT: a quillet-receiver answering 201, started by
// tests/windows/with-receiver.sh (a Linux process: Wine shares the loopback).
TEST (WindowsVst3Host, TheVst3PostsWhatItHearsAndPassesTheAudio)
{
    const char* port = std::getenv ("QUILLET_RECEIVER_PORT");

    if (port == nullptr)
        GTEST_SKIP() << "run through tests/windows/with-receiver.sh";

    const auto start = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    Folder folder;
    folder.File ("MidiMap.csv").replaceWithText ("Channel,Type,Controller #,Value,Action,Param1,Param2\r\n1,Controller,20,127,Mute,0,-\r\n");
    folder.File ("Commands.csv").replaceWithText ("Command,Request,Transform\r\nBoundary,{},-\r\n"
                                                  "Mute,{{\"mix/chan/{1}/matrix/mute\":{2}}},2=GetState(0);2=Negate;2=SetState(0)\r\n");
    folder.File ("DC.csv").replaceWithText ("Service,http://127.0.0.1:" + juce::String (port) + "/api/json\r\nMapFile,MidiMap.csv\r\nCommandFile,Commands.csv\r\n");

    // JUCE's VST3 host wants the module inside the bundle.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QUILLET_VST3_MODULE);
    ASSERT_EQ (types.size(), 1) << QUILLET_VST3_MODULE;
    EXPECT_EQ (types[0]->name, "Quillet");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;

    // The instance's own DC.csv, as a DAW project restores it: JUCE's host keeps
    // a VST3's state as the component's bytes in base 64.
    juce::XmlElement state ("QuilletState");
    state.setAttribute ("deviceConfigFile", folder.File ("DC.csv").getFullPathName());
    juce::MemoryBlock pluginState;
    juce::AudioProcessor::copyXmlToBinary (state, pluginState);
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock hostData;
    juce::AudioProcessor::copyXmlToBinary (hostState, hostData);
    instance->setStateInformation (hostData.getData(), (int) hostData.getSize());

    // ... and gives it back.
    juce::MemoryBlock saved, savedComponent;
    instance->getStateInformation (saved);
    const auto savedHostState = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedHostState, nullptr);
    ASSERT_NE (savedHostState->getChildByName ("IComponent"), nullptr);
    ASSERT_TRUE (savedComponent.fromBase64Encoding (savedHostState->getChildByName ("IComponent")->getAllSubText()));
    const auto savedState = juce::AudioProcessor::getXmlFromBinary (savedComponent.getData(), (int) savedComponent.getSize());
    ASSERT_NE (savedState, nullptr);
    EXPECT_EQ (savedState->getStringAttribute ("deviceConfigFile"), folder.File ("DC.csv").getFullPathName());

    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 256);

    for (int message = 1; message <= 3; ++message)
    {
        juce::AudioBuffer<float> audio (2, 256), expected (2, 256);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                expected.setSample (channel, i, 0.25f * (float) ((i + message + channel) % 7) / 7.0f);

        audio.makeCopyOf (expected);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 10);
        instance->processBlock (audio, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (audio.getSample (channel, i), expected.getSample (channel, i)) << "the track's audio passes";

        // Each request is answered before the next message: none is replaced.
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (CountLines (LogLinesSince (start), "HTTP status: 201") < message && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        ASSERT_EQ (CountLines (LogLinesSince (start), "HTTP status: 201"), message) << LogLinesSince (start).joinIntoString ("\n");
    }

    instance->releaseResources();
    instance.reset();

    // The three requests, in order: the state toggles.
    juce::StringArray requests;

    for (const auto& line : LogLinesSince (start))
        if (line.contains ("Inner Request: "))
            requests.add (line.fromFirstOccurrenceOf ("Inner Request: ", false, false));

    EXPECT_EQ (requests.joinIntoString (" "), "{\"mix/chan/0/matrix/mute\":1} {\"mix/chan/0/matrix/mute\":0} {\"mix/chan/0/matrix/mute\":1}");
}
