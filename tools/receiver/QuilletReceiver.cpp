// quillet-receiver --port N
//
// A stand-in for the device: listens on 127.0.0.1:N (0: a free port, which the
// first line names) and prints one block per
// request received: method, path and Content-Type, then each multipart field
// (name and value; the "json" field in full), or the raw body when it is not
// multipart. Ends on SIGINT or SIGTERM.

#include "common/HttpSink.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace
{
std::string BoundaryOf (const std::string& contentType)
{
    const auto position = contentType.find ("boundary=");

    if (position == std::string::npos)
        return {};

    auto boundary = contentType.substr (position + 9);
    const auto end = boundary.find (';');

    if (end != std::string::npos)
        boundary.erase (end);

    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr (1, boundary.size() - 2);

    return boundary;
}

void Print (const quillet::tools::ReceivedRequest& request)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock (mutex);

    const auto contentType = request.Header ("content-type");
    std::cout << request.method << " " << request.path << "  Content-Type: " << contentType << "\n";

    const auto boundary = BoundaryOf (contentType);
    const auto fields = boundary.empty() ? std::map<std::string, std::string>() : quillet::tools::ParseMultipart (request.body, boundary);

    if (! fields.empty())
        for (const auto& [name, value] : fields)
            std::cout << "  field " << name << ": " << value << "\n";
    else if (request.body.empty())
        std::cout << "  (empty body)\n";
    else
        std::cout << "  body: " << request.body << "\n";

    std::cout << std::flush;
}
} // namespace

int main (int argc, char** argv)
{
    int port = -1;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--port") == 0 && i + 1 < argc)
            port = std::atoi (argv[++i]);
        else
            port = -1, i = argc;
    }

    if (port < 0 || port > 65535)
    {
        std::cerr << "usage: quillet-receiver --port N   (N from 1 to 65535, or 0 for a free port)" << std::endl;
        return 2;
    }

    // Wait for the end signal here; the sink's threads must not take it.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    quillet::tools::HttpSink sink (true, port, Print);

    if (! sink.IsListening())
    {
        std::cerr << "quillet-receiver: cannot listen on 127.0.0.1:" << port << std::endl;
        return 1;
    }

    std::cout << "quillet-receiver listening on http://127.0.0.1:" << sink.Port() << "/" << std::endl;

    int received = 0;
    sigwait (&signals, &received);
    std::cout << "quillet-receiver: stopped" << std::endl;
    return 0;
}
