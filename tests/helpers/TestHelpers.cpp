/*
 * Builds the surroundings the tests run in: fresh temporary folders, a home folder that replaces
 * the user's through HOME and XDG_CONFIG_HOME, configuration files written into it, and readers
 * that split the processor's log back into elapsed times and messages. One process-wide recording
 * reporter keeps the configuration problems processors report, until TakeMessageBoxes turns them,
 * together with any alert windows on screen, into ShownBox values and dismisses the windows. The
 * other helpers run JUCE's message loop until a condition holds or a timer ticks, catch an
 * action's exception text, and push MIDI through a processor one block at a time. ScopedHome
 * changes the process environment when built and restores it when destroyed, so every lookup of
 * those variables in between sees the test's folder.
 */
#include "helpers/TestHelpers.h"

#include "app/WindowReporter.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
 #include <process.h>
 #include <windows.h>
#else
 #include <unistd.h>
#endif

namespace quillet::test
{
namespace
{
// mkdtemp picks the name and creates the folder in one step, so no other process
// can be handed the same folder; the process id in the name tells whose it is.
juce::File MakeUniqueFolder (const std::string& prefix)
{
    // The system temporary folder as a plain string, so that the name can be put together from
    // pieces and handed to the C functions below.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString();
#ifdef _WIN32
    // CreateDirectory fails for a name that exists, so the folder made is ours.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        // The name is made of the prefix, the process id and a random number below 2^30; a name
        // that is taken makes CreateDirectoryA fail, and another name is tried, up to 1000 times.
        const auto path = base + "\\" + prefix + "-" + std::to_string (::_getpid()) + "-"
                          + std::to_string (juce::Random::getSystemRandom().nextInt (1 << 30));

        if (::CreateDirectoryA (path.c_str(), nullptr))
            return juce::File (path);
    }

    // Reached only after all 1000 attempts have failed.
    throw std::runtime_error ("cannot create a temporary folder in " + base);
#else
    // With prefix "quillet-test" and process id 4321 this gives "<tmp>/quillet-test-4321-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so afterwards pattern holds the path of
    // the folder it created.
    auto pattern = base + "/" + prefix + "-" + std::to_string (::getpid()) + "-XXXXXX";

    // data() gives a writable buffer that mkdtemp fills in; a null return means no folder was
    // made.
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder from " + pattern);

    return juce::File (pattern);
#endif
}

// An existing value is replaced: setenv's third argument is 1.
void SetVariable (const char* name, const std::string& value)
{
#ifdef _WIN32
    ::_putenv_s (name, value.c_str());
#else
    ::setenv (name, value.c_str(), 1);
#endif
}

// On Windows an empty value given to _putenv_s removes the variable rather than leaving it set to
// an empty string.
void UnsetVariable (const char* name)
{
#ifdef _WIN32
    ::_putenv_s (name, "");
#else
    ::unsetenv (name);
#endif
}
} // namespace

// The folder is made in the initializer, so a failure throws out of the constructor and no
// TempFolder ever exists without its folder.
TempFolder::TempFolder (const std::string& prefix)
    : m_folder (MakeUniqueFolder (prefix))
{
}

TempFolder::~TempFolder()
{
    // Deletes everything the test put inside as well.
    m_folder.deleteRecursively();
}

ScopedHome::ScopedHome()
{
    // Whether HOME was set at all is kept apart from its value, because the destructor restores a
    // variable that existed and removes one that did not.
    if (const char* home = std::getenv ("HOME"))
    {
        m_hadHome = true;
        m_oldHome = home;
    }

    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        m_hadXdg = true;
        m_oldXdg = xdg;
    }

    // m_home is a member, so its folder already exists when the body runs; XDG_CONFIG_HOME points
    // inside it, so both application-data lookups land in the same folder.
    SetVariable ("HOME", m_home.Path());
    SetVariable ("XDG_CONFIG_HOME", m_home.Path() + "/.config");
}

ScopedHome::~ScopedHome()
{
    // Restores the state found at construction: the saved value, or no variable at all.
    if (m_hadHome)
        SetVariable ("HOME", m_oldHome);
    else
        UnsetVariable ("HOME");

    if (m_hadXdg)
        SetVariable ("XDG_CONFIG_HOME", m_oldXdg);
    else
        UnsetVariable ("XDG_CONFIG_HOME");
}

std::string ScopedHome::Documents() const
{
    // Only a path: the folder is not created here, ConfigFolder creates it together with its
    // parents.
    return Home() + "/Documents";
}

std::string ScopedHome::ConfigFolder() const
{
    const auto folder = Documents() + "/Marrowick/Quillet";
    // Called on each use; createDirectory on a folder that already exists changes nothing.
    juce::File (folder).createDirectory();
    return folder;
}

std::string ScopedHome::WriteConfigFile (const std::string& name, const std::string& text) const
{
    // The name is joined with "/" as given, so a name such as "sub/x.csv" lands in a subfolder,
    // which WriteFile creates.
    const auto path = ConfigFolder() + "/" + name;
    WriteFile (path, text);
    return path;
}

std::string ScopedHome::WriteDeviceConfig (const std::string& service, const std::string& mapFile,
                                           const std::string& commandFile) const
{
    return WriteConfigFile ("DC.csv", "Service," + service + "\nMapFile," + mapFile + "\nCommandFile," + commandFile + "\n");
}

void ScopedHome::WriteExampleConfiguration (const std::string& service) const
{
    // The two file names in DC.csv are the ones written on the next two lines.
    WriteDeviceConfig (service, "MidiMap.csv", "Commands.csv");
    WriteConfigFile ("MidiMap.csv", ExampleMidiMap());
    WriteConfigFile ("Commands.csv", ExampleCommands());
}

std::vector<juce::File> ScopedHome::LogFiles() const
{
    // Only files directly in that folder whose names match Quillet*.txt; subfolders are not
    // searched.
    auto files = juce::File (Home() + "/.config/Marrowick").findChildFiles (juce::File::findFiles, false, "Quillet*.txt");
    // Ordered by file name, character by character, not by time stamp.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    return { files.begin(), files.end() };
}

void WriteFile (const std::string& path, const std::string& text)
{
    const juce::File file (path);
    // The parent folder is created first; replaceWithData then overwrites any existing file
    // completely.
    file.getParentDirectory().createDirectory();
    file.replaceWithData (text.data(), text.size());
}

static std::string ReadExample (const char* name)
{
    // QUILLET_EXAMPLES_DIR is defined by the build; a file that cannot be read yields an empty
    // string instead of an error.
    return juce::File (juce::String (QUILLET_EXAMPLES_DIR) + "/" + name).loadFileAsString().toStdString();
}

std::string ExampleMidiMap() { return ReadExample ("MidiMap.csv"); }
std::string ExampleCommands() { return ReadExample ("Commands.csv"); }

namespace
{
// Log entries follow the logger's banner. The logger ends every entry with CR LF;
// an entry starts with its elapsed time, and a line that does not is the
// continuation of a message that held line breaks itself.
bool StartsWithElapsedTime (const std::string& line)
{
    // An optional leading minus, then digits: "-12 x" and "340 x" qualify, while "12x", "-" and ""
    // do not.
    std::size_t i = (! line.empty() && line[0] == '-') ? 1 : 0;
    const auto digitsStart = i;

    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;

    // At least one digit is required, and the digits must be followed by a space, which is where
    // the message starts.
    return i > digitsStart && i < line.size() && line[i] == ' ';
}

std::vector<std::pair<std::string, std::string>> ReadLogEntries (const juce::File& logFile)
{
    const auto text = logFile.loadFileAsString().toStdString();
    std::vector<std::pair<std::string, std::string>> entries;
    const auto bannerEnd = text.find ("Log started: ");
    // When the banner is found, reading starts just past the CR LF that ends its line; if no CR LF
    // follows it, position becomes the end of the text and no entries are read.
    std::size_t position = bannerEnd == std::string::npos ? 0 : text.find ("\r\n", bannerEnd);
    position = position == std::string::npos ? text.size() : position + 2;

    while (position < text.size())
    {
        // The last line may have no CR LF after it and still counts.
        auto end = text.find ("\r\n", position);

        if (end == std::string::npos)
            end = text.size();

        const auto line = text.substr (position, end - position);

        if (StartsWithElapsedTime (line))
        {
            const auto space = line.find (' ');
            // Split at the first space: "340 Load All... " becomes the pair ("340", "Load All...
            // "), so any further spaces stay in the message.
            entries.emplace_back (line.substr (0, space), line.substr (space + 1));
        }
        else if (! entries.empty())
        {
            // Continuation lines are joined back with the CR LF the split removed, so a message
            // that held line breaks comes out as it was logged; lines before the first entry are
            // dropped.
            entries.back().second += "\r\n" + line;
        }

        // After the last line this lands past the end of the text, which ends the loop.
        position = end + 2;
    }

    return entries;
}
} // namespace

// Each of these reads and parses the file again on its own, so a log still being written can give
// different results to two calls.
std::vector<std::string> ReadLogMessages (const juce::File& logFile)
{
    std::vector<std::string> messages;

    for (auto& entry : ReadLogEntries (logFile))
        messages.push_back (entry.second);

    return messages;
}

std::vector<std::string> ReadLogTimes (const juce::File& logFile)
{
    std::vector<std::string> times;

    for (auto& entry : ReadLogEntries (logFile))
        times.push_back (entry.first);

    return times;
}

namespace
{
// Keeps each reported fault in arrival order, with no deduplication.
class RecordingReporter final : public ConfigurationReporter
{
public:
    void ReportConfigurationError (const ConfigurationFault& problem) override { problems.push_back (problem); }

    std::vector<ConfigurationFault> problems;
};

RecordingReporter& TheRecordingReporter()
{
    // A function-local static, so a single reporter serves the whole process and every processor
    // given Reporter(); problems pile up in it until TakeMessageBoxes takes them.
    static RecordingReporter reporter;
    return reporter;
}
} // namespace

ConfigurationReporter& Reporter()
{
    return TheRecordingReporter();
}

std::vector<ShownBox> TakeMessageBoxes()
{
    // Handles pending messages for up to 50 ms first, so that anything already queued to report a
    // problem or open a box has done so.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    std::vector<ShownBox> boxes;

    // std::exchange empties the list while reading it, so each problem is returned by one call
    // only.
    for (const auto& problem : std::exchange (TheRecordingReporter().problems, {}))
    {
        const auto message = ConfigurationBoxText (problem);
        // The problem is the text before the first blank line; when there is none, find gives npos
        // and substr keeps the whole message.
        boxes.push_back ({ "Configuration Error", message, message.substr (0, message.find ("\r\n\r\n")) });
    }
    // The windows are collected before any is dismissed, so dismissing one cannot disturb the
    // indices being walked.
    std::vector<juce::AlertWindow*> windows;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            windows.push_back (alert);

    for (auto* alert : windows)
    {
        // An alert window describes itself as "<title>. <message>".
        const auto title = alert->getName();
        const auto description = alert->getDescription();
        // With title "Error" and description "Error. Bad file" the message is "Bad file"; without
        // the "<title>. " prefix, fromFirstOccurrenceOf returns an empty string.
        const auto message = description.fromFirstOccurrenceOf (title + ". ", false, false);
        boxes.push_back ({ title.toStdString(), message.toStdString(), message.upToFirstOccurrenceOf ("\r\n\r\n", false, false).toStdString() });
        // Ends the box's modal state with result 0.
        alert->exitModalState (0);
    }

    // A further 20 ms of the loop lets the dismissed boxes act on their dismissal before
    // returning.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return boxes;
}

bool RunMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // At the deadline the condition is tested once more, so a change made during the last
        // dispatch still counts as success.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        // The loop runs in 5 ms slices between checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

bool RunMessageLoopUntilTimersFired (int intervalMs, int timeoutMs)
{
    struct CountingTimer : juce::Timer
    {
        int count = 0;
        void timerCallback() override { ++count; }
    };

    CountingTimer timer;
    // A timer started at intervalMs + 10 falls due after every timer of intervalMs or less that is
    // already running; it stops when destroyed on leaving the function.
    timer.startTimer (intervalMs + 10);
    // The lambda holds the timer by reference, which is safe to use because the wait finishes
    // before the timer goes out of scope.
    return RunMessageLoopUntil ([&] { return timer.count > 0; }, timeoutMs);
}

// Only exceptions derived from std::exception are caught; any other kind passes through to the
// caller.
std::string ErrorOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }

    return "(no error)";
}

juce::MidiBuffer FeedBlock (juce::AudioProcessor& processor, const std::vector<juce::MidiMessage>& messages, int blockSize)
{
    juce::MidiBuffer midi;
    int position = 0;

    // Positions count up from 0 regardless of blockSize, so the messages must be fewer than the
    // block's samples to all lie inside it.
    for (const auto& message : messages)
        midi.addEvent (message, position++);

    juce::AudioBuffer<float> audio (2, blockSize);
    // processBlock may replace the buffer's contents, so the returned buffer holds what the
    // processor left in it.
    processor.processBlock (audio, midi);
    return midi;
}

juce::MidiMessage MessageFromHex (const std::string& hex, double timeStamp)
{
    juce::MemoryBlock bytes;
    // Characters that are not hex digits are skipped, so "B0 14 7F" loads as the three bytes B0,
    // 14 and 7F.
    bytes.loadFromHexString (juce::String (hex));
    return juce::MidiMessage (bytes.getData(), (int) bytes.getSize(), timeStamp);
}
} // namespace quillet::test
