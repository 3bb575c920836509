#include "helpers/RawSocketServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet::test
{
namespace
{
// A socket bound to a free port on 127.0.0.1 (written to port); listening when
// asked. -1 when that fails.
int LoopbackSocket (int& port, bool listening)
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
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
            const int client = ::accept (m_socket, nullptr, nullptr);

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
} // namespace quillet::test
