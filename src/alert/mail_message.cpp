#include "alert/mail_message.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "track/track_rules.h"

namespace quillet {

namespace {

// Base64 text lines of the body, as MIME writes them.
constexpr std::size_t kBodyLineChars = 76;
// Bytes of subject text per encoded word: 36 bytes are 48 Base64 characters, a 60-character
// word, so "Subject: " and the word stay within 78 characters.
constexpr std::size_t kWordBytes = 36;
// Header lines are folded before they pass this length.
constexpr std::size_t kFoldAt = 78;

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(written, 0)));
    return out;
}

// The length of the UTF-8 character that starts with this byte (1 for a stray byte).
std::size_t characterLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    return lead >= 0xC0 ? 2 : 1;
}

// A header value with every control character dropped, so that it cannot start a header of
// its own.
std::string headerValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        }
    }
    return out;
}

std::string mailDate(std::int64_t now) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto t = static_cast<std::time_t>(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday],
                  utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

// Letters, digits, dots and hyphens: a host name, else "localhost".
std::string idHost(std::string_view host) {
    const bool usable = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
    return usable ? std::string(host) : std::string("localhost");
}

// Tells apart the messages of one second: the alerts they carry, in order.
std::uint64_t alertsHash(const std::vector<AlertRecord>& alerts) {
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    auto add = [&](std::string_view bytes) {
        for (char c : bytes) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        hash = (hash ^ 0xFF) * 1099511628211ULL;
    };
    for (const AlertRecord& record : alerts) {
        add(std::to_string(record.id));
        add(record.alert.text);
    }
    return hash;
}

// "To: a, b" folded after a comma wherever the line would pass kFoldAt.
std::string toHeader(const std::vector<std::string>& addresses) {
    std::string header = "To:";
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string address = headerValue(addresses[i]);
        const bool last = i + 1 == addresses.size();
        const std::size_t add = 1 + address.size() + (last ? 0 : 1);
        if (i > 0 && header.size() - lineStart + add > kFoldAt) {
            header += "\r\n";
            lineStart = header.size();
        }
        header += ' ';
        header += address;
        if (!last) {
            header += ',';
        }
    }
    header += "\r\n";
    return header;
}

bool isSeparatorAt(std::string_view text, std::size_t at, std::size_t& length) {
    const char c = text[at];
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        length = 1;
        return true;
    }
    for (std::string_view wide : {"，", "；", "　"}) {
        if (text.substr(at).starts_with(wide)) {
            length = wide.size();
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> MailRecipients(std::string_view mailTo) {
    std::vector<std::string> addresses;
    std::string current;
    for (std::size_t i = 0; i < mailTo.size();) {
        std::size_t length = 0;
        if (isSeparatorAt(mailTo, i, length)) {
            if (!current.empty()) {
                addresses.push_back(std::move(current));
                current.clear();
            }
            i += length;
        } else {
            current += mailTo[i];
            ++i;
        }
    }
    if (!current.empty()) {
        addresses.push_back(std::move(current));
    }
    return addresses;
}

bool IsMailAddress(std::string_view address) {
    const std::size_t at = address.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' ||
               c == '"' || c == '\\';
    });
}

std::string EncodedSubject(std::size_t alertCount) {
    std::string subject = "Quillet 排名提醒（";
    subject += std::to_string(alertCount);
    subject += "条）";
    std::string header = "Subject:";
    // Each word holds whole characters, as RFC 2047 asks; the fold between two words is no
    // space in the decoded subject.
    for (std::size_t start = 0; start < subject.size();) {
        std::size_t end = start;
        while (end < subject.size()) {
            const std::size_t next =
                end + characterLength(static_cast<unsigned char>(subject[end]));
            if (next - start > kWordBytes) {
                break;
            }
            end = std::min(next, subject.size());
        }
        if (start > 0) {
            header += "\r\n";
        }
        header += " =?UTF-8?B?";
        header += base64(std::string_view(subject).substr(start, end - start));
        header += "?=";
        start = end;
    }
    header += "\r\n";
    return header;
}

std::string BuildMailMessage(std::string_view from, std::string_view to,
                             const std::vector<AlertRecord>& alerts, std::int64_t now,
                             std::string_view messageIdHost) {
    std::string message = "Date: ";
    message += mailDate(now);
    message += "\r\nFrom: ";
    message += headerValue(from);
    message += "\r\n";
    message += toHeader(MailRecipients(to));
    message += EncodedSubject(alerts.size());
    char id[96];
    std::snprintf(id, sizeof id, "Message-ID: <quillet.%lld.%016llx@", static_cast<long long>(now),
                  static_cast<unsigned long long>(alertsHash(alerts)));
    message += id;
    message += idHost(messageIdHost);
    message += ">\r\n";
    // Base64 rather than 8bit: libcurl never declares BODY=8BITMIME, so 8-bit bytes would go to
    // a server that never agreed to take them. Base64 lines are 76 ASCII characters, far below
    // the 998-byte limit, and never begin with "." for the dot-stuffing to change.
    message +=
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n";
    std::string body;
    for (const AlertRecord& record : alerts) {
        body += TerminalCell(record.alert.text);
        body += "\r\n";
    }
    const std::string encoded = base64(body);
    for (std::size_t at = 0; at < encoded.size(); at += kBodyLineChars) {
        message += encoded.substr(at, kBodyLineChars);
        message += "\r\n";
    }
    return message;
}

}  // namespace quillet
