#pragma once

#include "processor/ConfigurationReporter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace quillet::test
{
/** A fresh folder under the system's temporary folder, deleted with its contents.
    Created atomically and named with the process id, so that test processes that
    run at the same time never share one. Raises std::runtime_error when it cannot
    be created. */
class TempFolder
{
public:
    explicit TempFolder (const std::string& prefix = "quillet-test");
    ~TempFolder();
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& File() const noexcept { return m_folder; }
    std::string Path() const { return m_folder.getFullPathName().toStdString(); }

private:
    juce::File m_folder;
};

/** Points HOME and XDG_CONFIG_HOME at a temporary folder for the test's lifetime,
    so that the documents folder ($HOME/Documents) and the application-data folder
    ($HOME/.config) that hold DC.csv and the log are the test's own. */
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();

    std::string Home() const { return m_home.Path(); }
    std::string Documents() const;

    /** <documents>/Marrowick/Quillet, created. */
    std::string ConfigFolder() const;

    /** Writes a file into the configuration folder and returns its full path. */
    std::string WriteConfigFile (const std::string& name, const std::string& text) const;

    /** Writes DC.csv naming the service and the two files. */
    std::string WriteDeviceConfig (const std::string& service, const std::string& mapFile,
                                   const std::string& commandFile) const;

    /** Writes DC.csv, a map and a command file (the example configuration). */
    void WriteExampleConfiguration (const std::string& service = "http://127.0.0.1:9/api") const;

    /** The log files under the application-data folder, oldest first. */
    std::vector<juce::File> LogFiles() const;

private:
    TempFolder m_home;
    std::string m_oldHome;
    std::string m_oldXdg;
    bool m_hadHome = false;
    bool m_hadXdg = false;
};

/** Writes text to the file, creating its folder. */
void WriteFile (const std::string& path, const std::string& text);

/** The example map and command files of the documentation, as text. */
std::string ExampleMidiMap();
std::string ExampleCommands();

/** The messages of a log file, in order, without their elapsed times and without
    the logger's own banner. */
std::vector<std::string> ReadLogMessages (const juce::File& logFile);

/** The elapsed-time fields of the log entries, in order. */
std::vector<std::string> ReadLogTimes (const juce::File& logFile);

struct ShownBox
{
    std::string title;
    std::string message;
    std::string problem; ///< the message up to its first blank line (without what to do)
};

/** The tests' reporter: keeps every configuration problem a processor reports, for
    TakeMessageBoxes. Message thread. */
ConfigurationReporter& Reporter();

/** Runs the message loop briefly, then returns the problems Reporter() kept (as
    the window app's "Configuration Error" box would say them) and every message
    box on screen (title and text), and dismisses the boxes. */
std::vector<ShownBox> TakeMessageBoxes();

/** The upper bound for waiting on something that normally takes milliseconds:
    generous, because sanitizers and parallel test processes slow everything down. */
inline constexpr int kGenerousWaitMs = 20000;

/** Runs the message loop until the condition holds or the time runs out. */
bool RunMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = kGenerousWaitMs);

/** Runs the message loop until every JUCE timer with an interval of at most
    intervalMs that runs now has fired at least once. JUCE calls due timers in the
    order they fall due, so a timer 10 ms slower, started now, fires after all of
    them: this waits for its first tick. False if the time runs out first. */
bool RunMessageLoopUntilTimersFired (int intervalMs, int timeoutMs = kGenerousWaitMs);

/** The what() of what the action raises, or "(no error)". */
std::string ErrorOf (const std::function<void()>& action);

/** Runs one block of blockSize stereo samples through the processor, holding the
    messages in order at sample positions 0, 1, 2, ... Returns the events the
    processor handed back to the host. */
juce::MidiBuffer FeedBlock (juce::AudioProcessor& processor, const std::vector<juce::MidiMessage>& messages,
                            int blockSize = 256);

/** A juce::MidiMessage from hex bytes such as "B0 14 7F". */
juce::MidiMessage MessageFromHex (const std::string& hex, double timeStamp = 0.0);
} // namespace quillet::test
