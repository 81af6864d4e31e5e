#pragma once
// The logged-in session: the marketplace's cookies in a Qt cookie jar, which matches them to
// addresses as RFC 6265 says, and their copy in the data folder (mode 0600) that a restart, the
// command line and the timer read. Every method may be called from any thread.

#include <QList>
#include <QNetworkCookie>
#include <memory>
#include <mutex>
#include <string>

#include "net/session.h"

namespace quillet {

class CookieSession : public MarketplaceSession {
public:
    // Loads the copy at `file` when there is one; a copy that cannot be read holds no session.
    explicit CookieSession(std::string file);
    ~CookieSession() override;

    bool loggedIn() override;
    std::string nick() override;
    std::string cookiePairsFor(std::string_view url) override;
    void takeSetCookies(std::string_view url, const std::vector<std::string>& values) override;
    void markExpired() override;
    bool expired() override;

    // The cookies of the login browser's profile: when they hold the marketplace's login
    // cookies, those of marketplace domains become the session (and its copy); true then.
    bool takeLogin(const QList<QNetworkCookie>& cookies);
    // Deletes the session in memory and its copy.
    void forget();

    const std::string& file() const { return file_; }

private:
    class Jar;
    // The caller holds mutex_ for each; save() and load() also the copy's folder lock.
    bool loggedInLocked() const;
    void load();
    void makeFolder();
    void save();

    const std::string file_;
    std::mutex mutex_;
    std::unique_ptr<Jar> jar_;
    bool expired_ = false;
};

// The copy's text: one cookie per line in the Netscape cookie file layout, which curl and wget
// read too. Cookies that cannot be written so (a tab or line break inside) are left out.
std::string CookieFileText(const QList<QNetworkCookie>& cookies);
QList<QNetworkCookie> CookiesFromFileText(const std::string& text);

// Whether a cookie's domain (leading dot or not) is one of the marketplace's.
bool IsMarketplaceCookie(const QNetworkCookie& cookie);

// Writes the file whole with mode 0600 (a temporary file of its own, synced and renamed over
// it); false on failure.
bool WritePrivateFile(const std::string& path, const std::string& text);

}  // namespace quillet
