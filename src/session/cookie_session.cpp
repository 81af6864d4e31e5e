/*
 * Keeps the marketplace login in a Qt cookie jar guarded by mutex_, mirrored into a
 * Netscape-format cookie file that several processes share. The file is read at construction,
 * keeping marketplace-domain cookies only, and read again under a folder lock before each renewal
 * from Set-Cookie headers. It is written through a temporary file renamed into place and removed
 * along with any leftovers on forget. takeLogin accepts a browser's cookies only when they amount
 * to a login, otherwise the previous jar is restored.
 */
#include "session/cookie_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QNetworkCookieJar>
#include <QUrl>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/account_rules.h"
#include "net/marketplace_hosts.h"

namespace quillet {

namespace {

// The two cookies that must both be present, non-empty and unexpired for loggedIn.
constexpr const char* kUserId = "unb";
constexpr const char* kNick = "_nk_";

QUrl urlOf(std::string_view url) {
    return QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
}

// The file's fields are tab-separated and each line ends in a newline, so a tab, CR or LF in a
// field would shift fields or split the line; such cookies are left out of the file.
bool writable(const QByteArray& text) {
    return !text.contains('\t') && !text.contains('\n') && !text.contains('\r');
}

// A cookie that can go into a Cookie line as it is: no control character that could end the
// line, nothing that would split the pair.
bool fitsCookieLine(const QNetworkCookie& cookie) {
    const auto clean = [](const QByteArray& text, const char* forbidden) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F || std::strchr(forbidden, c) != nullptr) {
                return false;
            }
        }
        return true;
    };
    // The name must also avoid '=' and spaces, while the value may hold them: value "a=b" passes,
    // name "a b" fails.
    return !cookie.name().isEmpty() && clean(cookie.name(), "=; ") && clean(cookie.value(), ";");
}

// A file that cannot be opened yields empty text, which parses as no cookies.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds an exclusive lock on the copy's folder while a process reads and rewrites the copy: the
// window and a timer's run may both renew the session.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // When the folder cannot be opened no lock is taken, and the caller goes on unlocked.
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_EX);
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    // Negative when the folder could not be opened.
    int fd_;
};

}  // namespace

// allCookies and setAllCookies are protected in Qt's jar.
class CookieSession::Jar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

// ".host" and "host" are checked alike; a domain that is empty, or only a dot, never counts.
bool IsMarketplaceCookie(const QNetworkCookie& cookie) {
    QString domain = cookie.domain();
    if (domain.startsWith(u'.')) {
        domain.remove(0, 1);
    }
    return !domain.isEmpty() && IsMarketplaceHost(domain.toStdString());
}

std::string CookieFileText(const QList<QNetworkCookie>& cookies) {
    // The reader skips this header as a comment line.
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
        // The subdomain flag follows the leading dot, the reverse of what CookiesFromFileText does
        // when it reads "TRUE".
        const bool subdomains = domain.startsWith('.');
        // Session cookies are written with expiry 0, and the reader sets no expiration for values
        // not above 0, so they read back as session cookies.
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
        // The 10-character "#HttpOnly_" prefix is removed and the rest is parsed as an ordinary
        // line; every other line starting with '#' is a comment.
        if (line.starts_with("#HttpOnly_")) {
            httpOnly = true;
            line.erase(0, 10);
        } else if (line.empty() || line.starts_with('#')) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Splits at every tab, so an empty value still gives seven fields:
        // "d\tTRUE\t/\tFALSE\t0\tn\t" gives value "".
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
        // The whole field must be a number: "12x" stops end at 'x', so no expiry is set and the
        // cookie reads back as a session cookie.
        if (end != nullptr && *end == '\0' && expires > 0) {
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expires));
        }
        cookies.append(cookie);
    }
    return cookies;
}

bool WritePrivateFile(const std::string& path, const std::string& text) {
    // A name of its own (mode 0600), so that two writers never write into one file.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    // Loops over partial writes; a write returning 0 or -1 ends the loop as a failure.
    for (std::size_t written = 0; ok && written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The data reaches the disk before the rename, and rename swaps the name in one step, so a
    // reader sees either the old copy or the new one whole.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // On any failure the temporary file is removed and the previous copy stays as it was.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

CookieSession::CookieSession(std::string file) : file_(std::move(file)), jar_(new Jar) {
    load();
}

void CookieSession::load() {
    QList<QNetworkCookie> cookies;
    for (const QNetworkCookie& cookie : CookiesFromFileText(readWhole(file_))) {
        if (IsMarketplaceCookie(cookie)) {
            cookies.append(cookie);
        }
    }
    jar_->setAllCookies(cookies);
}

CookieSession::~CookieSession() = default;

// Callers already hold mutex_. Session cookies count as unexpired; cookies with an empty value are
// ignored.
bool CookieSession::loggedInLocked() const {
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

bool CookieSession::loggedIn() {
    std::lock_guard lock(mutex_);
    return loggedInLocked();
}

std::string CookieSession::nick() {
    std::lock_guard lock(mutex_);
    if (!loggedInLocked()) {
        return {};
    }
    for (const QNetworkCookie& cookie : jar_->allCookies()) {
        if (cookie.name() == kNick && !cookie.value().isEmpty()) {
            // The first non-empty nick cookie is the one returned, decoded by NickFromCookie.
            return NickFromCookie(cookie.value().toStdString());
        }
    }
    return {};
}

// Qt picks the cookies by host, path and secure flag. Cookies that would break the line are
// dropped rather than escaped, and the rest are joined as "a=1; b=2".
std::string CookieSession::cookiePairsFor(std::string_view url) {
    std::lock_guard lock(mutex_);
    std::string pairs;
    for (const QNetworkCookie& cookie : jar_->cookiesForUrl(urlOf(url))) {
        if (!fitsCookieLine(cookie)) {
            continue;
        }
        if (!pairs.empty()) {
            pairs += "; ";
        }
        pairs += cookie.name().toStdString() + '=' + cookie.value().toStdString();
    }
    return pairs;
}

void CookieSession::takeSetCookies(std::string_view url, const std::vector<std::string>& values) {
    QList<QNetworkCookie> cookies;
    for (const std::string& value : values) {
        cookies += QNetworkCookie::parseCookies(QByteArray::fromStdString(value));
    }
    // Parsing runs before the lock; when there is nothing to take, the file is not even read.
    if (cookies.isEmpty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Without a file the session lives in memory only.
    if (file_.empty()) {
        jar_->setCookiesFromUrl(cookies, urlOf(url));
        return;
    }
    const FolderLock folder(std::filesystem::path(file_).parent_path());
    // The copy is the session as it stands: another process may have logged out (no copy) or
    // logged in anew since this one read it, and a renewal must undo neither.
    if (!std::filesystem::exists(file_)) {
        // Headers arriving after a logout elsewhere are dropped along with the jar's contents.
        jar_->setAllCookies({});
        return;
    }
    // Reloading first replaces the jar with what the file holds now, so a login made by another
    // process is kept and only these headers are added on top.
    load();
    const QList<QNetworkCookie> before = jar_->allCookies();
    // The jar refuses cookies for domains other than the answer's, as a browser does.
    jar_->setCookiesFromUrl(cookies, urlOf(url));
    // The file is rewritten only when the headers changed something.
    if (jar_->allCookies() != before) {
        save();
    }
}

void CookieSession::markExpired() {
    std::lock_guard lock(mutex_);
    expired_ = true;
}

bool CookieSession::expired() {
    std::lock_guard lock(mutex_);
    return expired_;
}

bool CookieSession::takeLogin(const QList<QNetworkCookie>& cookies) {
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie& cookie : cookies) {
        if (IsMarketplaceCookie(cookie)) {
            kept.append(cookie);
        }
    }
    std::lock_guard lock(mutex_);
    const QList<QNetworkCookie> before = jar_->allCookies();
    // The new cookies are tried in place and the old ones restored when they do not log in, so a
    // partial set, for example a nick without a user ID, never replaces a working session.
    jar_->setAllCookies(kept);
    if (!loggedInLocked()) {
        jar_->setAllCookies(before);
        return false;
    }
    // A new login clears the mark that markExpired set.
    expired_ = false;
    // The profile reports its cookies one at a time; only a change is written.
    if (!file_.empty() && (kept != before || !std::filesystem::exists(file_))) {
        // The folder is made before the lock, as FolderLock takes no lock on a folder that does
        // not exist.
        makeFolder();
        const FolderLock folder(std::filesystem::path(file_).parent_path());
        save();
    }
    return true;
}

void CookieSession::forget() {
    std::lock_guard lock(mutex_);
    // The jar is emptied before the file is touched, and removal errors are ignored, so this
    // process is logged out even when the copy stays on disk.
    jar_->setAllCookies({});
    expired_ = false;
    if (file_.empty()) {
        return;
    }
    const std::filesystem::path copy(file_);
    const FolderLock folder(copy.parent_path());
    std::error_code error;
    std::filesystem::remove(copy, error);
    // A write a crash cut short leaves its temporary file: it holds the session too.
    const std::string leftover = copy.filename().string() + ".";
    for (const auto& entry : std::filesystem::directory_iterator(copy.parent_path(), error)) {
        if (entry.path().filename().string().starts_with(leftover)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

void CookieSession::makeFolder() {
    // The copy's folder is the user's alone, as the file is.
    const std::filesystem::path folder = std::filesystem::path(file_).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
}

// Callers hold mutex_ and the folder lock, as takeSetCookies and takeLogin do.
void CookieSession::save() {
    if (!file_.empty()) {
        WritePrivateFile(file_, CookieFileText(jar_->allCookies()));
    }
}

}  // namespace quillet
