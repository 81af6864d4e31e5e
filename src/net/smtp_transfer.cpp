/*
 * Sends one message over SMTP with libcurl, on the calling thread. SendSmtp checks the address and
 * recipients, then configures an easy handle with TLS required and the peer and host verified. It
 * drives the transfer through a multi handle in polls of kPollMs, so onProgress can abort it when
 * the thread's job is stopped. readMessage feeds the message to libcurl from an Upload that counts
 * the bytes handed over. At the end, classify maps the libcurl code and the server's last reply
 * code to an SmtpError; an abort caused by a stop is thrown as StopRequested instead.
 */
#include "net/smtp_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "net/curl_shared.h"
#include "net/stop_token.h"

namespace quillet::net {

namespace {

// How often a running exchange looks at the stop flag.
constexpr int kPollMs = 25;

// These deleters let each early return free whatever handles were already made.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Upload {
    std::string_view message;
    std::size_t sent = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    // Copies what fits, up to the bytes still unsent; a return of 0 ends the upload. A 10000-byte
    // message read into 4096-byte buffers goes out as 4096, 4096, 1808, then 0.
    const std::size_t n = std::min(size * count, upload->message.size() - upload->sent);
    std::memcpy(buffer, upload->message.data() + upload->sent, n);
    upload->sent += n;
    return n;
}

// Called on every step of the exchange: a stop aborts it there. Taking the transfer out of the
// multi handle instead would make libcurl end the message and wait for the server's answer.
int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return StopRequestedOnThisThread() ? 1 : 0;
}

bool hasScheme(const std::string& url, std::string_view scheme) {
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); });
}

std::string bracketed(const std::string& address) {
    std::string text = "<";
    text += address;
    text += ">";
    return text;
}

// The libcurl code decides most cases; only unlisted codes fall back to the reply code.
SmtpError classify(CURLcode code, long replyCode) {
    switch (code) {
        case CURLE_OK:
            return SmtpError::None;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return SmtpError::Setup;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return SmtpError::Connect;
        case CURLE_USE_SSL_FAILED:
            return SmtpError::NoStartTls;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return SmtpError::Certificate;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CERTPROBLEM:
            return SmtpError::Tls;
        case CURLE_LOGIN_DENIED:
            return SmtpError::Login;
        case CURLE_OPERATION_TIMEDOUT:
            return SmtpError::TimedOut;
        default:
            // libcurl reports a refused sender, recipient or message as a send error or an odd
            // reply; the server's code tells them apart from a broken connection.
            return replyCode >= 400 ? SmtpError::Refused : SmtpError::Broken;
    }
}

// Sets every option; false when libcurl refused one.
bool configure(CURL* easy, const SmtpRequest& request, curl_slist* recipients, Upload& upload,
               const std::string& from) {
    // Each option's result joins the && chain, so the first refusal skips every later option.
    auto set = [&](CURLoption option, auto value) {
        return curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    // An empty CURLOPT_PROXY turns proxy use off, including any proxy named in the environment.
    // CURLOPT_NOSIGNAL keeps libcurl from using signals, since this runs on worker threads.
    bool ok = set(CURLOPT_URL, request.url.c_str()) && set(CURLOPT_PROTOCOLS_STR, "smtp,smtps") &&
              set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_PROXY, "") &&
              // smtp:// must upgrade with STARTTLS or fail; smtps:// is encrypted from the start.
              set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)) &&
              set(CURLOPT_SSL_VERIFYPEER, 1L) && set(CURLOPT_SSL_VERIFYHOST, 2L) &&
              TrustServerCertificates(easy) == CURLE_OK && set(CURLOPT_MAIL_FROM, from.c_str()) &&
              set(CURLOPT_MAIL_RCPT, recipients) && set(CURLOPT_UPLOAD, 1L) &&
              set(CURLOPT_READFUNCTION, &readMessage) && set(CURLOPT_READDATA, &upload) &&
              set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.message.size())) &&
              set(CURLOPT_XFERINFOFUNCTION, &onProgress) && set(CURLOPT_NOPROGRESS, 0L);
    if (ok && !request.user.empty()) {
        ok = set(CURLOPT_USERNAME, request.user.c_str()) &&
             set(CURLOPT_PASSWORD, request.password.c_str());
    }
    // A timeout of 0 sets nothing, leaving libcurl's own default.
    if (ok && request.connectTimeoutMs > 0) {
        ok = set(CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    }
    if (ok && request.totalTimeoutMs > 0) {
        ok = set(CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    }
    return ok;
}

}  // namespace

SmtpResult SendSmtp(const SmtpRequest& request) {
    AssertNotWindowThread();
    ThrowIfStopRequested();
    SmtpResult result;
    if ((!hasScheme(request.url, "smtp://") && !hasScheme(request.url, "smtps://")) ||
        request.to.empty() || !CurlGlobalReady()) {
        result.error = SmtpError::Setup;
        return result;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    std::unique_ptr<curl_slist, SlistDeleter> recipients;
    for (const std::string& address : request.to) {
        // On nullptr the list built so far stays owned by recipients and is freed on return.
        curl_slist* grown = curl_slist_append(recipients.get(), bracketed(address).c_str());
        if (grown == nullptr) {
            result.error = SmtpError::Setup;
            return result;
        }
        // curl_slist_append returns the same head once a list exists. Calling reset with the
        // pointer already held would free that list, so it is released first.
        recipients.release();
        recipients.reset(grown);
    }
    // libcurl keeps pointers to upload, from and recipients until the transfer ends, so they live
    // on this stack until then.
    Upload upload{request.message};
    const std::string from = bracketed(request.from);
    if (easy == nullptr || multi == nullptr ||
        !configure(easy.get(), request, recipients.get(), upload, from) ||
        curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
        result.error = SmtpError::Setup;
        return result;
    }

    // Driven through a multi handle with short polls, so that a stop reaches onProgress within a
    // poll even while the server says nothing.
    CURLcode code = CURLE_OK;
    bool multiFailed = false;
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            multiFailed = true;
            break;
        }
        if (running == 0) {
            break;
        }
        // Waits at most kPollMs for activity, so the loop and onProgress come round again even
        // when the server is silent.
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
            multiFailed = true;
            break;
        }
    }
    // The transfer's result is read only once it has finished; after a multi failure, code stays
    // CURLE_OK and is not used.
    if (running == 0) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
                code = message->data.result;
            }
        }
    }
    // The reply code is read on failure too; it stays 0 when no reply arrived.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.replyCode);
    curl_multi_remove_handle(multi.get(), easy.get());
    // Only an abort while the stop flag is set is thrown; any other abort is classified like an
    // ordinary failure.
    if (code == CURLE_ABORTED_BY_CALLBACK && StopRequestedOnThisThread()) {
        throw StopRequested{};
    }
    // A failure of the multi interface itself is reported as CURLE_RECV_ERROR and Broken.
    result.curlCode = multiFailed ? CURLE_RECV_ERROR : code;
    result.error = multiFailed ? SmtpError::Broken : classify(code, result.replyCode);
    return result;
}

}  // namespace quillet::net
