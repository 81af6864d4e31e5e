/*
 * Lets one lookup at a time use the browser box through BrowserGate, reads the service cookie from
 * the box, and sends the form posts. FetchServiceCookie holds the gate from the load to the cookie
 * read and releases it through a scope guard. PostToService sends the body with the cookie and the
 * service's header lines.
 */
#include "lookup/service_cookie.h"

#include <chrono>

#include "lookup/controls.h"
#include "lookup/service.h"
#include "net/web_access.h"
#include "text/coding.h"

namespace quillet {

void BrowserGate::acquire(Ui& ui) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The predicate gives true once taken_ is false. Each 10 ms timeout lets pending
            // events run, so the window keeps responding while it waits.
            if (freed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !taken_; })) {
                taken_ = true;
                return;
            }
        }
        // Outside the lock: a stop unwinds from here.
        ui.ProcessPendingEvents();
    }
}

void BrowserGate::release() {
    {
        std::lock_guard lock(mutex_);
        taken_ = false;
    }
    // Notified after unlocking. All waiters wake, but the predicate lets only one of them take the
    // box.
    freed_.notify_all();
}

std::string FetchServiceCookie(Ui& ui, BrowserGate& gate, const std::string& pageAddress) {
    gate.acquire(ui);
    struct Release {
        BrowserGate& gate;
        // Releases on every exit, also when a call below throws.
        ~Release() { gate.release(); }
    } release{gate};
    ui.BrowserLoad(kBrowserBox, pageAddress);
    // Whether the page finished loading is not checked: whatever it set by now counts.
    ui.PauseProcessingEvents(kCookieWaitMs);
    return ui.BrowserCookie(kBrowserBox);
}

std::string PostToService(const std::string& base, const std::string& path, const std::string& body,
                          const std::string& cookie, Bytes* answerBytes) {
    std::string headers = ServiceHeaderLines(base);
    // The cookies and headers go by pointer to non-const strings, so local copies are passed
    // instead of the const arguments.
    std::string cookies = cookie;
    const Bytes answer = WebAccessObject(
        ServiceUrl(base, path),
        {.method = 1, .postData = body, .cookies = &cookies, .extraHeaders = &headers});
    if (answerBytes != nullptr) {
        *answerBytes = answer;
    }
    return unescapeUnicode(answer);
}

}  // namespace quillet
