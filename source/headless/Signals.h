#pragma once

#include <atomic>

namespace quillet::headless
{
/** What the signals asked for. The handlers only set these flags (lock-free
    atomics, safe in a signal handler); the message thread acts on them. */
struct SignalFlags
{
    std::atomic<bool> reload { false }; ///< SIGHUP
    std::atomic<bool> stop { false };   ///< SIGINT, SIGTERM; Ctrl+C, Ctrl+Break and closing the console on Windows
};

/** The process's flags. */
SignalFlags& Signals();

/** Routes SIGHUP, SIGINT and SIGTERM (on Windows the console's events) to
    Signals(). Once, at start. */
void InstallSignalHandlers();
} // namespace quillet::headless
