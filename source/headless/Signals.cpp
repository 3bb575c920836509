/*
 * Records SIGHUP, SIGINT and SIGTERM, or the Windows console events, in one process-wide set of
 * atomic flags for the message thread to poll.
 */
#include "headless/Signals.h"

#ifdef _WIN32
 #include <windows.h>
#else
 #include <csignal>
 #include <initializer_list>
#endif

namespace quillet::headless
{
// The handlers store to these atomics, and a store inside a signal handler must not take a lock.
static_assert (std::atomic<bool>::is_always_lock_free, "the signal flags must be lock-free");

SignalFlags& Signals()
{
    static SignalFlags flags;
    return flags;
}

namespace
{
#ifdef _WIN32
BOOL WINAPI OnConsoleEvent (DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
    {
        Signals().stop = true;
        // TRUE marks the event handled, so the system's default handler, which ends the process,
        // does not run.
        return TRUE;
    }

    return FALSE;
}
#else
void OnSignal (int signal)
{
    if (signal == SIGHUP)
        Signals().reload = true;
    else
        Signals().stop = true;
}
#endif
} // namespace

void InstallSignalHandlers()
{
    // Made before any signal can arrive: the handler only reads it.
    Signals();

#ifdef _WIN32
    SetConsoleCtrlHandler (OnConsoleEvent, TRUE);
#else
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset (&action.sa_mask);
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;

    for (const auto signal : { SIGHUP, SIGINT, SIGTERM })
        sigaction (signal, &action, nullptr);
#endif
}
} // namespace quillet::headless
