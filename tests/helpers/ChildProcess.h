#pragma once

// A tool started as a child process, for the tests that run the tools as a user
// does. Linux only.

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace quillet::test
{
// A child process whose standard output and error go to files; started without
// a display, as on a server, unless a window is what it is for.
class Process
{
public:
    struct Options
    {
        bool withDisplay = false;
        std::vector<std::string> environment; // "NAME=value", in place of the test's own
        std::string workingDirectory;         // the test's own when empty
    };

    Process (std::vector<std::string> args, const std::string& outputFolder)
        : Process (std::move (args), outputFolder, Options {})
    {
    }

    Process (std::vector<std::string> args, const std::string& outputFolder, const Options& options)
        : m_out (outputFolder + "/out-" + std::to_string (++s_count)),
          m_err (m_out + ".err")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        // Nothing else of the test's: a child that kept a test server's socket
        // open would keep its port busy and its peers waiting.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        if (! options.workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np (&actions, options.workingDirectory.c_str());

        std::vector<std::string> environment = options.environment;
        const auto replaced = [&options] (const std::string& entry) {
            for (const auto& own : options.environment)
                if (entry.compare (0, own.find ('=') + 1, own, 0, own.find ('=') + 1) == 0)
                    return true;

            return false;
        };

        for (char** e = environ; *e != nullptr; ++e)
            if ((options.withDisplay || std::string (*e).rfind ("DISPLAY=", 0) != 0) && ! replaced (*e))
                environment.emplace_back (*e);

        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        m_started = posix_spawn (&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Process()
    {
        if (m_started && m_status < 0)
        {
            ::kill (m_pid, SIGKILL);
            Wait();
        }
    }

    /** Waits up to the timeout; the exit status, or -1 if it did not end. */
    int Wait (int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (m_started && m_status < 0)
        {
            int status = 0;

            if (::waitpid (m_pid, &status, WNOHANG) == m_pid)
                m_status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            else if (juce::Time::getMillisecondCounter() > end)
                break;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return m_status;
    }

    void Signal (int signal) { ::kill (m_pid, signal); }
    std::string Out() const { return juce::File (m_out).loadFileAsString().toStdString(); }
    std::string Err() const { return juce::File (m_err).loadFileAsString().toStdString(); }

    /** Waits until standard output holds the text (or the process ends, or the
        timeout passes); true when it does. */
    bool WaitForOutput (const std::string& text, int timeoutMs = 20000) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (Out().find (text) == std::string::npos)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return true;
    }

private:
    static inline int s_count = 0;
    std::string m_out, m_err;
    pid_t m_pid = 0;
    bool m_started = false;
    int m_status = -1;
};
} // namespace quillet::test
