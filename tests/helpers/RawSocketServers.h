#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** Loopback peers that no HTTP server library plays: a server that never answers,
    one that closes at once, and a port nobody listens on. For the tests of how
    posting fails. */
namespace quillet::test
{
/** A loopback port that accepts connections (in the kernel's backlog) but never
    reads or answers. */
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer (const SilentServer&) = delete;
    SilentServer& operator= (const SilentServer&) = delete;
    int Port() const noexcept { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

/** A loopback port that accepts, reads the request and closes without a reply. */
class ClosingServer
{
public:
    ClosingServer();
    ~ClosingServer();
    ClosingServer (const ClosingServer&) = delete;
    ClosingServer& operator= (const ClosingServer&) = delete;
    int Port() const noexcept { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

/** A loopback port with nothing listening on it: the socket stays bound (without
    listening) for the object's lifetime, so connections are refused and no other
    process can take the port meanwhile. */
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort (const RefusingPort&) = delete;
    RefusingPort& operator= (const RefusingPort&) = delete;
    int Port() const noexcept { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

/** A loopback HTTP/1.1 server that keeps every request exactly as its bytes
    arrived (request line, headers and body, read to the end of its
    Content-Length) and answers each with "200 OK" and no body, keeping the
    connection open. For comparing what is sent byte for byte. A request is
    kept before it is answered, so a synchronous post has been recorded when it
    returns. */
class RecordingServer
{
public:
    RecordingServer();
    ~RecordingServer();
    RecordingServer (const RecordingServer&) = delete;
    RecordingServer& operator= (const RecordingServer&) = delete;
    int Port() const noexcept { return m_port; }

    std::vector<std::string> Requests() const;

private:
    void Serve (int client);

    int m_socket = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<int> m_clients;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};
} // namespace quillet::test
