#include "session/cookie_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QNetworkCookieJar>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/account_rules.h"
#include "net/marketplace_hosts.h"

namespace quillet {

namespace {

constexpr const char* kUserId = "unb";
constexpr const char* kNick = "_nk_";

QUrl urlOf(std::string_view url) {
    return QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
}

bool writable(const QByteArray& text) {
    return !text.contains('\t') && !text.contains('\n') && !text.contains('\r');
}

}  // namespace

// allCookies and setAllCookies are protected in Qt's jar.
class CookieSession::Jar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

bool IsMarketplaceCookie(const QNetworkCookie& cookie) {
    QString domain = cookie.domain();
    if (domain.startsWith(u'.')) {
        domain.remove(0, 1);
    }
    return !domain.isEmpty() && IsMarketplaceHost(domain.toStdString());
}

std::string CookieFileText(const QList<QNetworkCookie>& cookies) {
    std::string text = "# Netscape HTTP Cookie File\n";
    for (const QNetworkCookie& cookie : cookies) {
        const QByteArray domain = cookie.domain().toUtf8();
        const QByteArray path = cookie.path().isEmpty() ? QByteArray("/") : cookie.path().toUtf8();
        if (domain.isEmpty() || cookie.name().isEmpty() || !writable(domain) || !writable(path) ||
            !writable(cookie.name()) || !writable(cookie.value())) {
            continue;
        }
        // HttpOnly cookies are marked the way curl marks them.
        if (cookie.isHttpOnly()) {
            text += "#HttpOnly_";
        }
        const bool subdomains = domain.startsWith('.');
        const long long expires =
            cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
        text += domain.toStdString() + '\t' + (subdomains ? "TRUE" : "FALSE") + '\t' +
                path.toStdString() + '\t' + (cookie.isSecure() ? "TRUE" : "FALSE") + '\t' +
                std::to_string(expires) + '\t' + cookie.name().toStdString() + '\t' +
                cookie.value().toStdString() + '\n';
    }
    return text;
}

QList<QNetworkCookie> CookiesFromFileText(const std::string& text) {
    QList<QNetworkCookie> cookies;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        bool httpOnly = false;
        if (line.starts_with("#HttpOnly_")) {
            httpOnly = true;
            line.erase(0, 10);
        } else if (line.empty() || line.starts_with('#')) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
            fields.push_back(line.substr(from, tab - from));
        }
        fields.push_back(line.substr(from));
        if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) {
            continue;
        }
        QNetworkCookie cookie(QByteArray::fromStdString(fields[5]),
                              QByteArray::fromStdString(fields[6]));
        QString domain = QString::fromStdString(fields[0]);
        // A domain cookie is one for every host under the domain: Qt marks it with a dot.
        if (fields[1] == "TRUE" && !domain.startsWith(u'.')) {
            domain.prepend(u'.');
        }
        cookie.setDomain(domain);
        cookie.setPath(QString::fromStdString(fields[2]));
        cookie.setSecure(fields[3] == "TRUE");
        cookie.setHttpOnly(httpOnly);
        char* end = nullptr;
        const long long expires = std::strtoll(fields[4].c_str(), &end, 10);
        if (end != nullptr && *end == '\0' && expires > 0) {
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expires));
        }
        cookies.append(cookie);
    }
    return cookies;
}

bool WritePrivateFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // An older file of that name may have been made with a wider mode.
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t written = 0; ok && written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

CookieSession::CookieSession(std::string file) : file_(std::move(file)), jar_(new Jar) {
    std::ifstream in(file_, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        QList<QNetworkCookie> cookies;
        for (const QNetworkCookie& cookie : CookiesFromFileText(text.str())) {
            if (IsMarketplaceCookie(cookie)) {
                cookies.append(cookie);
            }
        }
        jar_->setAllCookies(cookies);
    }
}

CookieSession::~CookieSession() = default;

bool CookieSession::loggedIn() const {
    bool user = false, nick = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie& cookie : jar_->allCookies()) {
        if (cookie.value().isEmpty() ||
            (!cookie.isSessionCookie() && cookie.expirationDate() < now)) {
            continue;
        }
        user = user || cookie.name() == kUserId;
        nick = nick || cookie.name() == kNick;
    }
    return user && nick;
}

bool CookieSession::LoggedIn() {
    std::lock_guard lock(mutex_);
    return loggedIn();
}

std::string CookieSession::Nick() {
    std::lock_guard lock(mutex_);
    if (!loggedIn()) {
        return {};
    }
    for (const QNetworkCookie& cookie : jar_->allCookies()) {
        if (cookie.name() == kNick && !cookie.value().isEmpty()) {
            return NickFromCookie(cookie.value().toStdString());
        }
    }
    return {};
}

std::string CookieSession::CookiePairsFor(std::string_view url) {
    std::lock_guard lock(mutex_);
    std::string pairs;
    for (const QNetworkCookie& cookie : jar_->cookiesForUrl(urlOf(url))) {
        if (!pairs.empty()) {
            pairs += "; ";
        }
        pairs += cookie.name().toStdString() + '=' + cookie.value().toStdString();
    }
    return pairs;
}

void CookieSession::TakeSetCookies(std::string_view url, const std::vector<std::string>& values) {
    QList<QNetworkCookie> cookies;
    for (const std::string& value : values) {
        cookies += QNetworkCookie::parseCookies(QByteArray::fromStdString(value));
    }
    if (cookies.isEmpty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    const QList<QNetworkCookie> before = jar_->allCookies();
    // The jar refuses cookies for domains other than the answer's, as a browser does.
    jar_->setCookiesFromUrl(cookies, urlOf(url));
    if (jar_->allCookies() != before) {
        save();
    }
}

void CookieSession::MarkExpired() {
    std::lock_guard lock(mutex_);
    expired_ = true;
}

bool CookieSession::Expired() {
    std::lock_guard lock(mutex_);
    return expired_;
}

bool CookieSession::TakeLogin(const QList<QNetworkCookie>& cookies) {
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie& cookie : cookies) {
        if (IsMarketplaceCookie(cookie)) {
            kept.append(cookie);
        }
    }
    std::lock_guard lock(mutex_);
    const QList<QNetworkCookie> before = jar_->allCookies();
    jar_->setAllCookies(kept);
    if (!loggedIn()) {
        jar_->setAllCookies(before);
        return false;
    }
    expired_ = false;
    save();
    return true;
}

void CookieSession::Forget() {
    std::lock_guard lock(mutex_);
    jar_->setAllCookies({});
    expired_ = false;
    std::remove(file_.c_str());
}

void CookieSession::save() {
    if (file_.empty()) {
        return;
    }
    // The copy's folder is the user's alone, as the file is.
    const std::filesystem::path folder = std::filesystem::path(file_).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    WritePrivateFile(file_, CookieFileText(jar_->allCookies()));
}

}  // namespace quillet
