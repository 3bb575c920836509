// quillet-receiver [--port N (8080)] [--status CODE] [--delay MS] [--max-body BYTES]
//
// A stand-in for the device: listens on 127.0.0.1:N (8080, the port of the
// example DC.csv; 0: a free port, which the first line names) and prints one
// block per request received: method, path with
// its query (as sent) and Content-Type, every other header a device would not get
// from any client by name only ("header Authorization: ***": they may be secrets),
// then each multipart field (name and value; the "json" field in full), or the
// raw body when it is not multipart, and last the status it answers with.
// --status and --delay answer every request with that status, that late, for
// rehearsing failures; a body above --max-body is answered 413 and not kept.
// Ends on SIGINT or SIGTERM.
// Exit status: 0 when stopped, 1 when the port cannot be taken (the line says
// why), 2 for bad arguments.

#include "cli/Arguments.h"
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

// Headers every client sends; any other is shown by name only.
bool IsCommonHeader (const std::string& lowerCaseName)
{
    for (const auto* common : { "host", "accept", "accept-encoding", "content-length", "content-type", "expect", "connection", "user-agent" })
        if (lowerCaseName == common)
            return true;

    return false;
}

std::mutex& PrintMutex()
{
    static std::mutex mutex;
    return mutex;
}

void Print (const quillet::tools::ReceivedRequest& request, int status, int delayMs)
{
    const std::lock_guard<std::mutex> lock (PrintMutex());

    const auto contentType = request.Header ("content-type");
    std::cout << request.method << " " << request.target << (contentType.empty() ? std::string() : "  Content-Type: " + contentType) << "\n";

    for (const auto& [name, value] : request.headers)
        if (! IsCommonHeader (name))
            std::cout << "  header " << name << ": ***\n";

    const auto boundary = BoundaryOf (contentType);
    const auto fields = boundary.empty() ? std::map<std::string, std::string>() : quillet::tools::ParseMultipart (request.body, boundary);

    if (! fields.empty())
        for (const auto& [name, value] : fields)
            std::cout << "  field " << name << ": " << value << "\n";
    else if (request.body.empty())
        std::cout << "  (empty body)\n";
    else
        std::cout << "  body: " << request.body << "\n";

    const auto phrase = quillet::tools::HttpReasonPhrase (status);
    std::cout << "  answer: " << status << (phrase.empty() ? "" : " " + phrase)
              << (delayMs > 0 ? " after " + std::to_string (delayMs) + " ms" : std::string()) << "\n"
              << std::flush;
}

void PrintTooLarge (const std::string& method, const std::string& path, std::size_t bytes, std::size_t maxBody)
{
    const std::lock_guard<std::mutex> lock (PrintMutex());
    std::cout << method << " " << path << "  refused with 413: the body is " << bytes << " bytes or more, above --max-body "
              << maxBody << std::endl;
}

const char* const kUsage =
    "usage: quillet-receiver [--port N] [--status CODE] [--delay MS] [--max-body BYTES]\n"
    "   --port N           listen on 127.0.0.1:N (1 to 65535, or 0 for a free port; default 8080)\n"
    "   --status CODE      answer every request with this HTTP status (200 to 599)\n"
    "   --delay MS         answer every request this many milliseconds late (0 to 600000)\n"
    "   --max-body BYTES   answer 413 to a larger body (default 16777216)\n"
    "   --help, --version";
} // namespace

int main (int argc, char** argv)
{
    quillet::tools::HttpSinkOptions options;
    options.port = 8080; // the example DC.csv's
    options.keepRequests = false;

    try
    {
        quillet::tools::Arguments arguments (argc, argv);

        while (! arguments.AtEnd())
        {
            const auto& argument = arguments.Next();

            if (quillet::tools::PrintHelpOrVersion (argument, "quillet-receiver", kUsage))
                return 0;

            if (argument == "--port")
                options.port = (int) arguments.NumberOf (argument, 0, 65535);
            else if (argument == "--status")
                options.status = (int) arguments.NumberOf (argument, 200, 599);
            else if (argument == "--delay")
                options.delayMs = (int) arguments.NumberOf (argument, 0, 600000);
            else if (argument == "--max-body")
                options.maxBodyBytes = (std::size_t) arguments.NumberOf (argument, 1, 1LL << 30);
            else
                throw quillet::tools::UsageError { "unknown argument \"" + argument + "\"" };
        }
    }
    catch (const quillet::tools::UsageError& e)
    {
        std::cerr << "quillet-receiver: " << e.text << "\n"
                  << kUsage << std::endl;
        return 2;
    }

    // Wait for the end signal here; the server's threads must not take it.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    const auto maxBody = options.maxBodyBytes;
    options.onAnswer = [delayMs = options.delayMs] (const quillet::tools::ReceivedRequest& request, int status) {
        Print (request, status, delayMs);
    };
    options.onTooLarge = [maxBody] (const std::string& method, const std::string& path, std::size_t bytes) {
        PrintTooLarge (method, path, bytes, maxBody);
    };

    quillet::tools::HttpSink sink (options);

    if (! sink.IsListening())
    {
        std::cerr << "quillet-receiver: cannot listen on 127.0.0.1:" << options.port << ": " << sink.ListenError()
                  << (options.port != 0 ? " (another port: --port N, or --port 0 for a free one)" : "") << std::endl;
        return 1;
    }

    std::cout << "quillet-receiver listening on http://127.0.0.1:" << sink.Port() << "/" << std::endl;

    int received = 0;
    sigwait (&signals, &received);
    std::cout << "quillet-receiver: stopped" << std::endl;
    return 0;
}
