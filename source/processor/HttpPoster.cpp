#include "processor/QuilletAudioProcessor.h"

#include "config/ServiceUrl.h"

#include <curl/curl.h>

#include <memory>

namespace quillet
{
namespace
{
// The reply is not read; it must not reach standard output either.
size_t DiscardReply (char*, size_t size, size_t count, void*)
{
    return size * count;
}
} // namespace

void QuilletAudioProcessor::HandleMidiMessage (CURL* curl, const juce::MidiMessage& message)
{
    std::string action, innerRequest, body;

    if (! m_requestEngine.BuildRequest (message, action, innerRequest, body))
        return;

    Log ("Inner Request: " + innerRequest);
    Log ("Posting: " + body);

    if (! m_postingEnabled.load (std::memory_order_relaxed))
    {
        Log ("Dry run: not posted");
        Report ({ RequestOutcome::Result::dryRun, innerRequest, body, 0, {} });
        return;
    }

    m_lastInnerRequest = innerRequest;
    curl_easy_operation (curl, body);
}

void QuilletAudioProcessor::Report (RequestOutcome outcome)
{
    if (m_requestListener)
        m_requestListener (outcome);
}

void QuilletAudioProcessor::curl_easy_operation (CURL* curl, std::string body)
{
    if (curl == nullptr)
    {
        Log ("NO CURL HANDLE!!!");
        Report ({ RequestOutcome::Result::noHandle, m_lastInnerRequest, body, 0, {} });
        return;
    }

    // The poster's own copy: a reload may replace the URL meanwhile.
    const auto url = GetServiceUrl();

    Log ("Posting to: " + MaskUrlPassword (url));
    Log ("Data: " + body);

    std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headers (
        curl_slist_append (nullptr, "Content-Type: multipart/form-data; boundary=----WebKitFormBoundary"),
        &curl_slist_free_all);

    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_POST, 1L);
    curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers.get());

    // The audio thread waits for the transfer, so it must end within a bound, also
    // for a device that never answers or a redirect loop.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt (curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &DiscardReply);

    if (m_curlShare.handle != nullptr)
        curl_easy_setopt (curl, CURLOPT_SHARE, m_curlShare.handle);

    Log ("curl_easy_perform START");

    struct PostInProgress
    {
        explicit PostInProgress (std::atomic<bool>& f) : flag (f) { flag.store (true, std::memory_order_relaxed); }
        ~PostInProgress() { flag.store (false, std::memory_order_relaxed); }
        std::atomic<bool>& flag;
    };

    CURLcode result;

    {
        PostInProgress inProgress (m_postInProgress);
        result = curl_easy_perform (curl);
        Log ("curl_easy_perform DONE");
    }

    headers.reset();

    if (result != CURLE_OK)
    {
        Log ("curl_easy_operation() failed");
        Log (std::string (curl_easy_strerror (result)));
        Report ({ RequestOutcome::Result::failed, m_lastInnerRequest, body, 0, curl_easy_strerror (result) });
    }
    else
    {
        Log ("Curl completed");

        long status = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        Report ({ RequestOutcome::Result::posted, m_lastInnerRequest, body, status, {} });
    }
}
} // namespace quillet
