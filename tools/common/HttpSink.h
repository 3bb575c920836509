#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet::tools
{
struct ReceivedRequest
{
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;
    std::chrono::steady_clock::time_point receivedAt; // when the last body byte had arrived

    std::size_t HeaderCount (const std::string& lowerCaseName) const { return headers.count (lowerCaseName); }
    std::string Header (const std::string& lowerCaseName) const;
};

/** A small real HTTP/1.1 server on 127.0.0.1, for Quillet to post to in place of a
    device: the tests, the benchmarks and quillet-receiver use it. It keeps every
    request's body byte for byte (general-purpose servers parse multipart bodies
    themselves, refuse the ones without a closing delimiter, and do not hand over
    the raw bytes).
    POST or GET on any path answers 200, except:
      /status/<code>  answers with that code;
      /redirect       answers 302 to /target;
      /redirect/<code> answers that code to /target;
      /loop           answers 302 to /loop;
      /hold           waits until Release() (or 10 s) before answering 200.
    Every request is recorded with its raw body. With keepAlive, connections stay
    open between requests; without it, every reply closes its connection. They are
    counted as they are accepted. */
class HttpSink
{
public:
    /** Listens on 127.0.0.1:port (0: a free port; see Port()). onRequest, if given,
        runs on the connection's thread for every request as it arrives. Check
        IsListening() when a port is given. */
    explicit HttpSink (bool keepAlive = true, int port = 0,
                       std::function<void (const ReceivedRequest&)> onRequest = {});

    bool IsListening() const noexcept { return m_listening; }
    ~HttpSink();

    int Port() const noexcept { return m_port; }
    std::string Url (const std::string& path) const;

    std::vector<ReceivedRequest> Requests() const;

    /** When the newest request had fully arrived (cheap: copies no request). */
    std::chrono::steady_clock::time_point LastReceivedAt() const;
    std::size_t ConnectionCount() const;

    /** True while a request to /hold is being held. */
    bool IsHolding() const;
    void Release();

private:
    void Serve (int client);
    std::string Answer (const ReceivedRequest& request);

    int m_socket = -1;
    int m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::thread> m_connections;
    std::vector<int> m_clients;
    std::vector<ReceivedRequest> m_requests;
    std::size_t m_connectionCount = 0;
    bool m_holding = false;
    bool m_released = false;
    bool m_stopping = false;
    bool m_keepAlive = true;
    bool m_listening = false;
    std::function<void (const ReceivedRequest&)> m_onRequest;
};

/** A loopback port that accepts connections and reads requests but never answers. */
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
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

/** The named fields of a multipart/form-data body, read with the given boundary
    (without its leading "--"): name -> content. */
std::map<std::string, std::string> ParseMultipart (const std::string& body, const std::string& boundary);
} // namespace quillet::tools
