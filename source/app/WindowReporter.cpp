/*
 * Turns a ConfigurationFault into text and shows it. ProblemLines joins the problem with its
 * optional detail, and ConfigurationBoxText adds guidance to that. On each call the reporter picks
 * one of the two, depending on whether a display is available, and hands it to
 * ShowConfigurationBox as a juce::String.
 */
#include "app/WindowReporter.h"

#include "platform/MessageBox.h"
#include "platform/Utf8.h"
#include "ui/QuilletAudioProcessorEditor.h"

namespace quillet
{
namespace
{
std::string ProblemLines (const ConfigurationFault& problem)
{
    // An empty detail adds no line, so no trailing CR LF follows the text.
    return problem.detail.empty() ? problem.text : problem.text + "\r\n" + problem.detail;
}
} // namespace

std::string ConfigurationBoxText (const ConfigurationFault& problem)
{
    auto message = ProblemLines (problem);

    if (problem.deviceConfigMissing)
        message += "\r\n\r\nCreate the folder " + problem.deviceConfigFolder
                   + " and copy Quillet's example files (examples/*.csv) into it, or press \"" + kCreateExampleText + "\" in the window.";

    // An empty loadedAt means no configuration is in force, so the message says that instead of
    // naming a load time.
    message += problem.loadedAt.empty()
                   ? std::string ("\r\n\r\nNothing is loaded yet. Save the fixed file and Quillet loads it.")
                   : "\r\n\r\nThe configuration loaded at " + problem.loadedAt + " stays in force. Save the fixed file and Quillet loads it.";
    return message;
}

void WindowReporter::ReportConfigurationError (const ConfigurationFault& problem)
{
    // Without a display the lines go to a terminal, where what to do next is the
    // program's to say.
    const auto message = IsDisplayAvailable() ? ConfigurationBoxText (problem) : ProblemLines (problem);
    ShowConfigurationBox ("Configuration Error", FromUtf8 (message));
}

WindowReporter& WindowReporter::Get()
{
    static WindowReporter reporter;
    return reporter;
}
} // namespace quillet
