#pragma once
// The session cookie of the lookup service, taken from the hidden browser box after it has
// loaded one of the service's pages, and the form posts that carry it.

#include <condition_variable>
#include <mutex>
#include <string>

#include "ui/ui.h"

namespace quillet {

// The browser box shows one page at a time, so one lookup at a time loads and reads it; a
// lookup that finds it taken waits until the other has read its cookie.
class BrowserGate {
public:
    // Waits (a stop check every few milliseconds) until the box is free and takes it.
    void acquire(Ui& ui);
    void release();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool taken_ = false;
};

// How long the page gets to load and run its scripts before its cookie is read.
inline constexpr int kCookieWaitMs = 3000;

// Loads the page in the browser box, waits kCookieWaitMs and returns the loaded document's
// cookie text (empty when it set none or nothing loaded).
std::string FetchServiceCookie(Ui& ui, BrowserGate& gate, const std::string& pageAddress);

// Posts the form body to the service with the cookie (none at all when empty) and the
// service's header lines; the answer bytes taken as text, \u escapes resolved. The bytes as they
// came go to answerBytes when given.
std::string PostToService(const std::string& base, const std::string& path, const std::string& body,
                          const std::string& cookie, Bytes* answerBytes = nullptr);

}  // namespace quillet
