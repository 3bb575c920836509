// GoogleTest main that runs the tests on JUCE's message thread, so that tests can
// use timers, components and message boxes with the real message loop.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <X11/Xlib.h>

namespace
{
// JUCE installs its forgiving X error handlers only inside a JUCEApplication. The
// tests have none, and Xlib's default handler ends the process on any error (such
// as a window-manager atom missing on a bare Xvfb), so the tests install the same
// kind of handler JUCE would.
int IgnoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

#if JUCE_LINUX
    XInitThreads();
    XSetErrorHandler (IgnoreXError);
#endif

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
