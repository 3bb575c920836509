#include "headless/RawReader.h"

#include "cli/MidiByteParser.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#ifdef _WIN32
 #include <fcntl.h>
 #include <io.h>
#else
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace quillet::headless
{
struct RawReader::State
{
    std::string path;
    std::shared_ptr<Collector> collector;
    int fd = -1;
    bool isDevice = false; // a character device: a raw MIDI port
    std::atomic<bool> stop { false };
    std::string error; // written before ended is set
    std::atomic<bool> ended { false };
};

RawReader::RawReader (std::string path, std::shared_ptr<Collector> collector)
    : m_state (std::make_shared<State>())
{
    m_state->path = std::move (path);
    m_state->collector = std::move (collector);
}

RawReader::~RawReader()
{
    m_state->stop = true;

#ifdef _WIN32
    if (m_thread.joinable())
        m_thread.detach();
#else
    if (m_thread.joinable())
        m_thread.join();

    if (m_state->fd > 0)
        ::close (m_state->fd);
#endif
}

std::string RawReader::Open()
{
    auto& state = *m_state;

    if (state.path == "-")
    {
        state.fd = 0;
#ifdef _WIN32
        // MIDI bytes, not text: no CR-LF or Ctrl+Z handling.
        ::_setmode (0, _O_BINARY);
#endif
        return {};
    }

#ifdef _WIN32
    state.fd = ::_open (state.path.c_str(), _O_RDONLY | _O_BINARY);
#else
    struct stat status
    {
    };

    if (::stat (state.path.c_str(), &status) != 0)
        return std::strerror (errno);

    if (S_ISDIR (status.st_mode))
        return "it is a folder";

    state.isDevice = S_ISCHR (status.st_mode);

    // Read and write, so that the pipe never reads as ended between writers.
    state.fd = S_ISFIFO (status.st_mode) ? ::open (state.path.c_str(), O_RDWR | O_NONBLOCK)
                                         : ::open (state.path.c_str(), O_RDONLY | O_NONBLOCK);
#endif

    return state.fd < 0 ? std::string (std::strerror (errno)) : std::string();
}

void RawReader::Start()
{
    m_thread = std::thread ([state = m_state] { Run (*state); });
}

bool RawReader::HasEnded() const noexcept
{
    return m_state->ended.load();
}

std::string RawReader::Error() const
{
    return m_state->error;
}

void RawReader::Run (State& state)
{
    using Clock = std::chrono::steady_clock;
    tools::MidiByteParser parser;
    std::uint8_t buffer[4096];
    std::size_t reportedSysEx = 0;
    auto lastReport = Clock::now() - std::chrono::seconds (1);

    while (! state.stop)
    {
#ifndef _WIN32
        pollfd descriptor { state.fd, POLLIN, 0 };

        if (::poll (&descriptor, 1, 100) <= 0)
            continue;

        const auto n = ::read (state.fd, buffer, sizeof (buffer));

        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
#else
        // Blocking: the process ends without waiting for this thread.
        const auto n = ::_read (state.fd, buffer, sizeof (buffer));
#endif

        if (n < 0)
        {
            // A raw MIDI port that went away (unplugged) or any other error.
            state.error = std::strerror (errno);
            break;
        }

        if (n == 0)
        {
            // The end of a file or of standard input; a device that reads as
            // ended has gone away.
            if (state.isDevice)
                state.error = "the port closed";

            break;
        }

        // All messages of one read go into the same block.
        std::vector<juce::MidiMessage> messages;
        parser.Feed (buffer, (std::size_t) n, [&] (const std::uint8_t* bytes, std::size_t size) { messages.emplace_back (bytes, (int) size); });

        if (! messages.empty())
            state.collector->Add (std::move (messages));

        // At most once a second, however many come.
        if (parser.DroppedSysEx() > reportedSysEx && Clock::now() - lastReport >= std::chrono::seconds (1))
        {
            std::cerr << "quillet-bridge: " << parser.DroppedSysEx() - reportedSysEx
                      << " SysEx messages dropped: cut off before their F7, or longer than " << tools::MidiByteParser::kMaxSysExBytes << " bytes"
                      << std::endl;
            reportedSysEx = parser.DroppedSysEx();
            lastReport = Clock::now();
        }
    }

    state.ended = true;
}
} // namespace quillet::headless
