#include "helpers/RawSocketServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace quillet::test
{
namespace
{
// A socket bound to a free port on 127.0.0.1 (written to port); listening when
// asked. -1 when that fails.
int LoopbackSocket (int& port, bool listening)
{
    const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || (listening && ::listen (s, 64) != 0))
    {
        ::close (s);
        return -1;
    }

    socklen_t length = sizeof (address);
    ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);
    return s;
}
} // namespace

SilentServer::SilentServer()
{
    m_socket = LoopbackSocket (m_port, true);
}

SilentServer::~SilentServer()
{
    ::close (m_socket);
}

ClosingServer::ClosingServer()
{
    m_socket = LoopbackSocket (m_port, true);
    m_thread = std::thread ([this] {
        for (;;)
        {
            const int client = ::accept4 (m_socket, nullptr, nullptr, SOCK_CLOEXEC);

            if (client < 0)
                return;

            char buffer[4096];
            ::recv (client, buffer, sizeof (buffer), 0);
            ::close (client);
        }
    });
}

ClosingServer::~ClosingServer()
{
    ::shutdown (m_socket, SHUT_RDWR);
    ::close (m_socket);
    m_thread.join();
}

RefusingPort::RefusingPort()
{
    m_socket = LoopbackSocket (m_port, false);
}

RefusingPort::~RefusingPort()
{
    ::close (m_socket);
}

RecordingServer::RecordingServer()
{
    m_socket = LoopbackSocket (m_port, true);
    m_acceptor = std::thread ([this] {
        for (;;)
        {
            const int client = ::accept4 (m_socket, nullptr, nullptr, SOCK_CLOEXEC);

            if (client < 0)
                return;

            const std::lock_guard<std::mutex> lock (m_mutex);
            m_clients.push_back (client);
            m_threads.emplace_back ([this, client] { Serve (client); });
        }
    });
}

RecordingServer::~RecordingServer()
{
    ::shutdown (m_socket, SHUT_RDWR);
    ::close (m_socket);
    m_acceptor.join();

    for (const auto client : m_clients)
        ::shutdown (client, SHUT_RDWR);

    for (auto& thread : m_threads)
        thread.join();

    for (const auto client : m_clients)
        ::close (client);
}

std::vector<std::string> RecordingServer::Requests() const
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    return m_requests;
}

void RecordingServer::Serve (int client)
{
    std::string pending;
    char buffer[4096];

    const auto receive = [&] {
        const auto n = ::recv (client, buffer, sizeof (buffer), 0);

        if (n <= 0)
            return false;

        pending.append (buffer, (std::size_t) n);
        return true;
    };

    for (;;)
    {
        auto headEnd = pending.find ("\r\n\r\n");

        while (headEnd == std::string::npos)
        {
            if (! receive())
                return;

            headEnd = pending.find ("\r\n\r\n");
        }

        // The body's length from Content-Length (any case); none means no body.
        std::string head = pending.substr (0, headEnd);

        for (auto& c : head)
            c = (char) std::tolower ((unsigned char) c);

        std::size_t length = 0;

        if (const auto field = head.find ("\r\ncontent-length:"); field != std::string::npos)
            length = (std::size_t) std::strtoull (head.c_str() + field + 17, nullptr, 10);

        const auto total = headEnd + 4 + length;

        while (pending.size() < total)
            if (! receive())
                return;

        {
            const std::lock_guard<std::mutex> lock (m_mutex);
            m_requests.push_back (pending.substr (0, total));
        }

        pending.erase (0, total);
        static constexpr char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

        if (::send (client, kReply, sizeof (kReply) - 1, MSG_NOSIGNAL) < 0)
            return;
    }
}
} // namespace quillet::test
