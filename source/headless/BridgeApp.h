#pragma once

#include "headless/BlockThread.h"
#include "headless/BridgeOptions.h"
#include "headless/Collector.h"
#include "headless/RawReader.h"
#include "processor/QuilletAudioProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quillet::headless
{
/** quillet-bridge: Quillet without a window, for a box in the rack. MIDI from
    devices (juce::MidiInput), from a virtual input other programs connect to, or as
    raw bytes (RawReader) goes through the Collector to a BlockThread that hands it
    to a processor made as the app makes it (same DC.csv, same log), with
    configuration problems on standard error. No audio device is opened. Each
    request prints one line unless --quiet; with --verbose every message does.
    SIGHUP reloads the configuration, as a change on disk does (each says so in a
    line); SIGINT and SIGTERM let the running post finish and end with status 0.

    Exit status: 0 when stopped (or when --raw input from a file or standard input
    has ended), 1 when reading --raw failed or an --input went away (looked for once
    a second), 2 for bad arguments, 3 at the start when the configuration did not
    load, a MIDI input is not there or --raw cannot be opened. Message thread, but
    for the MIDI inputs' callback. */
class BridgeApp : public juce::JUCEApplication,
                  private juce::MidiInputCallback,
                  private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "quillet-bridge"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    /** 0 when running; kDone after --help, --version or --list; else the exit status. */
    int Start();
    /** The devices the --input options name: 0, or the exit status after saying why not. */
    int ChooseInputs (const juce::Array<juce::MidiDeviceInfo>& devices, std::vector<juce::MidiDeviceInfo>& chosen) const;
    int OpenSources (const std::vector<juce::MidiDeviceInfo>& chosen);
    void StartBlocks (int blockSize);
    void ListenForResults();

    /** From a MIDI input's own thread. */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    /** The signals, an input that went away and the log's problem, every 50 ms. */
    void timerCallback() override;

    BridgeOptions m_options;
    std::unique_ptr<QuilletAudioProcessor> m_processor;
    std::vector<std::unique_ptr<juce::MidiInput>> m_inputs;
    std::shared_ptr<Collector> m_collector = std::make_shared<Collector>(); // shared with the raw reader's thread
    std::unique_ptr<RawReader> m_raw;
    std::unique_ptr<BlockThread> m_blocks;
    bool m_logWarned = false;                   // message thread
    std::vector<juce::MidiDeviceInfo> m_chosen; // the --input devices, as opened
    int m_ticks = 0;                            // message thread
    std::atomic<bool> m_inputGone { false };    // set by the message thread, read by the block thread
};
} // namespace quillet::headless
