#pragma once
// Alerts as the store hands them to a channel, and the MIME decoding the mail tests read
// messages back with.

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alert/alert.h"

namespace quillet::test {

inline AlertRecord MakeAlert(std::int64_t id, AlertKind kind, std::string keyword,
                             std::string itemId, std::string text, std::int64_t raisedAt) {
    AlertRecord record;
    record.id = id;
    record.alert.pair.keyword = std::move(keyword);
    record.alert.pair.itemId = std::move(itemId);
    record.alert.checkId = id * 10;
    record.alert.kind = kind;
    record.alert.text = std::move(text);
    record.raisedAt = raisedAt;
    return record;
}

// Two alerts of one run: a drop and an overtaking.
inline std::vector<AlertRecord> TwoAlerts() {
    return {
        MakeAlert(7, AlertKind::Drop, "连衣裙", "520000000101",
                  "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）", 1735689600),
        MakeAlert(8, AlertKind::Overtaken, "连衣裙", "520000000101",
                  "连衣裙 · 520000000101 被超过：夏季新款（某某旗舰店）等2个商品", 1735689601),
    };
}

// Base64 text (line breaks ignored) as bytes; empty for text that is no Base64.
inline std::string Base64Decode(std::string_view text) {
    std::string clean;
    for (char c : text) {
        if (c != '\r' && c != '\n') {
            clean += c;
        }
    }
    if (clean.size() % 4 != 0) {
        return "";
    }
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0) {
        return "";
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i) {
        ++padding;
    }
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// The header block of a message (up to the blank line) and its body.
struct MailParts {
    std::string head;
    std::string body;
};

inline MailParts SplitMail(const std::string& message) {
    const std::size_t blank = message.find("\r\n\r\n");
    if (blank == std::string::npos) {
        return {message, ""};
    }
    return {message.substr(0, blank + 2), message.substr(blank + 4)};
}

// One header's value with its folds undone ("" when absent), read from the header block.
inline std::string HeaderValue(const std::string& head, const std::string& name) {
    const std::string start = name + ":";
    std::size_t at = head.starts_with(start) ? 0 : head.find("\r\n" + start);
    if (at == std::string::npos) {
        return "";
    }
    at += at == 0 ? start.size() : start.size() + 2;
    std::string value;
    while (at < head.size()) {
        const std::size_t end = head.find("\r\n", at);
        value += head.substr(at, end - at);
        if (end == std::string::npos || end + 2 >= head.size() ||
            (head[end + 2] != ' ' && head[end + 2] != '\t')) {
            break;
        }
        at = end + 2;
    }
    const std::size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? "" : value.substr(first);
}

// The encoded words of a header value (unfolded), each word's decoded bytes in order; empty
// when any part is no UTF-8 B word.
inline std::vector<std::string> DecodeWords(const std::string& value) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < value.size()) {
        if (value[at] == ' ' || value[at] == '\t') {
            ++at;
            continue;
        }
        const std::string prefix = "=?UTF-8?B?";
        const std::size_t end = value.find("?=", at + prefix.size());
        if (value.compare(at, prefix.size(), prefix) != 0 || end == std::string::npos) {
            return {};
        }
        words.push_back(Base64Decode(value.substr(at + prefix.size(), end - at - prefix.size())));
        at = end + 2;
    }
    return words;
}

// Whether the bytes are whole, valid UTF-8.
inline bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                     ? 1
                                   : (lead >= 0xC2 && lead < 0xE0) ? 2
                                   : (lead >= 0xE0 && lead < 0xF0) ? 3
                                   : (lead >= 0xF0 && lead < 0xF5) ? 4
                                                                   : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace quillet::test
