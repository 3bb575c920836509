#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace quillet::tools
{
struct ReceivedRequest
{
    std::string method;
    std::string path;                                // decoded, without the query
    std::string target;                              // the request target as sent: the path and query, still percent-encoded
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;
    std::chrono::steady_clock::time_point receivedAt; // when the last body byte had arrived

    std::size_t HeaderCount (const std::string& lowerCaseName) const { return headers.count (lowerCaseName); }
    std::string Header (const std::string& lowerCaseName) const;
};

struct HttpSinkOptions
{
    /** Connections stay open between requests; without it every reply closes its
        connection. */
    bool keepAlive = true;

    /** The port on 127.0.0.1; 0 for a free one (see HttpSink::Port()). */
    int port = 0;

    /** Every request is answered with this status; 0 answers by path (see HttpSink). */
    int status = 0;

    /** Each answer waits this long after the request has arrived. */
    int delayMs = 0;

    /** A body above this is answered 413 and not kept. */
    std::size_t maxBodyBytes = 16 * 1024 * 1024;

    /** Open connections above this are closed at once. */
    unsigned maxConnections = 256;

    /** Keeps every request for Requests(); a long-running server that only shows
        them turns it off. */
    bool keepRequests = true;

    /** TLS: with both set (PEM texts), the server speaks HTTPS only and Url()
        starts with https. */
    std::string tlsCertificatePem;
    std::string tlsKeyPem;

    /** Runs on the connection's thread for every request, as it arrives. */
    std::function<void (const ReceivedRequest&)> onRequest;

    /** Runs on the connection's thread for every request, as it arrives (after
        onRequest), with the status it is going to be answered with (after
        delayMs, or when /hold is released). */
    std::function<void (const ReceivedRequest&, int status)> onAnswer;

    /** Runs on the connection's thread for every request answered 413, with the
        method, the path and the size known so far. */
    std::function<void (const std::string& method, const std::string& path, std::size_t bytes)> onTooLarge;
};

/** A real HTTP/1.1 server on 127.0.0.1 (libmicrohttpd, a thread per connection),
    for Quillet to post to in place of a device: quillet-receiver, the tests and the
    benchmarks use it. It hands over every request body raw, byte for byte, without
    parsing multipart. Requests the HTTP parser rejects (a bad request line, a
    Content-Length that is not a number) are answered 400 by the library; bodies
    above the bound get 413; connections above the bound are closed; a connection
    idle for 60 s is closed.

    With status 0, POST or GET on any path answers 200, except:
      /status/<code>   answers with that code (100 to 599; 400 for another text);
      /redirect        answers 302 to /target;
      /redirect/<code> answers that code to /target;
      /loop            answers 302 to /loop;
      /elsewhere/<port> answers 307 to http://127.0.0.1:<port>/target (another origin);
      /to-file         answers 302 to file:///etc/hostname (a scheme no request may use);
      /hold            waits until Release() (or 10 s) before answering 200;
      /close           answers 200 and closes the connection.
    Connections are counted as they are accepted. Construction and destruction on
    any one thread; the other members on any thread. */
class HttpSink
{
public:
    explicit HttpSink (HttpSinkOptions options);

    /** Listens on 127.0.0.1:port (0: a free port); see HttpSinkOptions. */
    explicit HttpSink (bool keepAlive = true, int port = 0,
                       std::function<void (const ReceivedRequest&)> onRequest = {});

    ~HttpSink();
    HttpSink (const HttpSink&) = delete;
    HttpSink& operator= (const HttpSink&) = delete;

    /** False when the port could not be taken. */
    bool IsListening() const noexcept { return m_daemon != nullptr; }

    /** Why not, when not listening: the system's text ("Address already in use"). */
    const std::string& ListenError() const noexcept { return m_listenError; }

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
    struct Exchange;  // one request as it arrives
    struct Callbacks; // libmicrohttpd's entry points
    friend struct Callbacks;

    // Marks the request as too large, drops what it kept and tells onTooLarge.
    void Refuse (Exchange& exchange, std::size_t bytes);

    // The status and headers of the answer; waits as the options and /hold say.
    int Answer (Exchange& exchange, std::vector<std::pair<std::string, std::string>>& headers);

    // The status and headers the request is answered with (see above); no wait.
    int ChooseStatus (const ReceivedRequest& request, std::vector<std::pair<std::string, std::string>>& headers) const;

    HttpSinkOptions m_options;
    MHD_Daemon* m_daemon = nullptr;
    int m_port = 0;
    std::string m_listenError;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ReceivedRequest> m_requests;
    std::chrono::steady_clock::time_point m_lastReceivedAt;
    std::size_t m_connectionCount = 0;
    bool m_holding = false;
    bool m_released = false;
    bool m_stopping = false;
};

/** The reason phrase of an HTTP status ("OK", "Not Found"); empty for an unknown one. */
std::string HttpReasonPhrase (int status);

/** The named fields of a multipart/form-data body, read with the given boundary
    (without its leading "--"): name -> content. */
std::map<std::string, std::string> ParseMultipart (const std::string& body, const std::string& boundary);
} // namespace quillet::tools
