/*
 * Reads, checks, lists and masks the alert settings as key and value texts. SetAlertSetting is the
 * one writer: switch keys take on or off, drop-places takes an integer of 1 or more, and the text
 * keys refuse control characters, with addresses and mailboxes checked when they are not empty.
 * AlertEntries and AlertSettingsFromEntries turn settings into a string map and back; the way back
 * routes every value through SetAlertSetting. AlertSettingLines walks AlertSettingKeys and masks
 * the secrets, and the addresses through maskedAddress, which rests on splitAddress. SetChannels
 * derives the channels from the same settings.
 */
#include "alert/alert_settings.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "alert/alert_text.h"
#include "text/text_util.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

// An address cut into its parts, each as written.
struct Address {
    // Every part is a view into the split text, which must outlive the Address. An optional part
    // tells absent from present but empty: "h:" has port "", which validPort refuses.
    std::string_view scheme;
    std::optional<std::string_view> userInfo;
    std::string_view host;  // brackets of an IPv6 literal included
    std::optional<std::string_view> port;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

bool isSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Nothing when the text has no "scheme://" or no host.
std::optional<Address> splitAddress(std::string_view text) {
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0 ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(schemeEnd),
                     isSchemeChar)) {
        return std::nullopt;
    }
    Address address;
    address.scheme = text.substr(0, schemeEnd);
    std::string_view rest = text.substr(schemeEnd + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        address.userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
    }
    std::size_t hostEnd = authority.size();
    // An IPv6 literal keeps its brackets in the host. After ']' only ":port" or nothing may
    // follow, so "[::1]x" is refused at the ':' test below.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        hostEnd = close + 1;
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        hostEnd = colon;
    }
    address.host = authority.substr(0, hostEnd);
    if (hostEnd < authority.size()) {
        if (authority[hostEnd] != ':') {
            return std::nullopt;
        }
        address.port = authority.substr(hostEnd + 1);
    }
    if (address.host.empty() || address.host == "[]") {
        return std::nullopt;
    }

    // The fragment is cut first, so a '?' inside it stays in the fragment.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        address.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        address.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    address.path = rest;
    return address;
}

bool validPort(const std::optional<std::string_view>& port) {
    if (!port) {
        return true;
    }
    int number = 0;
    const char* end = port->data() + port->size();
    // from_chars accepts a leading '-' but not '+', and the range test refuses "-1" and "0". An
    // overflow returns an error, and the end test refuses "80a".
    const auto [stop, error] = std::from_chars(port->data(), end, number);
    return !port->empty() && error == std::errc() && stop == end && number >= 1 && number <= 65535;
}

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // The cast keeps UTF-8 bytes of 0x80 and above from counting as control characters; only
        // bytes below 0x20 and 0x7F do.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A blank is an ASCII space or kFullWidthSpace. Tabs are caught by hasControl instead.
bool hasBlank(std::string_view text) {
    return text.find(' ') != std::string_view::npos ||
           text.find(kFullWidthSpace) != std::string_view::npos;
}

// An address of one of these schemes with a host, a port of digits if any, and no blanks.
bool validAddress(std::string_view text, std::initializer_list<std::string_view> schemes) {
    const std::optional<Address> address = splitAddress(text);
    if (!address || hasBlank(text) || !validPort(address->port)) {
        return false;
    }
    return std::any_of(schemes.begin(), schemes.end(), [&](std::string_view scheme) {
        return EqualsIgnoringAsciiCase(address->scheme, scheme);
    });
}

bool validMailbox(std::string_view text) {
    // Exactly one '@', neither first nor last. "a@b" passes; "@b", "a@" and "a@b@c" do not.
    const std::size_t at = text.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < text.size() &&
           text.find('@', at + 1) == std::string_view::npos && !hasBlank(text) &&
           text.find_first_of("<>,;\"") == std::string_view::npos;
}

// Switch values must match these exactly, so "ON" is refused.
const std::string kOn = "on";
const std::string kOff = "off";

// A pointer into `settings` for the six on/off keys, or null so that the caller tries the other
// kinds of key.
bool* switchOf(AlertSettings& settings, std::string_view key) {
    if (key == "drop") {
        return &settings.drop;
    }
    if (key == "top10") {
        return &settings.top10;
    }
    if (key == "lost") {
        return &settings.lost;
    }
    if (key == "overtaken") {
        return &settings.overtaken;
    }
    if (key == "failing") {
        return &settings.failing;
    }
    if (key == "desktop") {
        return &settings.desktop;
    }
    return nullptr;
}

std::string* textOf(AlertSettings& settings, std::string_view key) {
    if (key == "webhook") {
        return &settings.webhook;
    }
    if (key == "webhook-secret") {
        return &settings.webhookSecret;
    }
    if (key == "smtp") {
        return &settings.smtp;
    }
    if (key == "smtp-user") {
        return &settings.smtpUser;
    }
    if (key == "smtp-password") {
        return &settings.smtpPassword;
    }
    if (key == "mail-from") {
        return &settings.mailFrom;
    }
    if (key == "mail-to") {
        return &settings.mailTo;
    }
    return nullptr;
}

std::string keyList() {
    std::string list;
    for (const std::string& key : AlertSettingKeys()) {
        if (!list.empty()) {
            list += ", ";
        }
        list += key;
    }
    return list;
}

// The text's address parts kept and its secrets masked; Feishu's token is its hook's last
// segment.
std::string maskedAddress(std::string_view text) {
    const std::optional<Address> address = splitAddress(text);
    if (!address) {
        // Text that does not split is hidden whole, but an empty one stays empty.
        return text.empty() ? std::string() : std::string(kSecretMask);
    }
    std::string shown = Cat({address->scheme, "://"});
    if (address->userInfo) {
        // User info may hold a password, so all of it is masked.
        shown.append(kSecretMask).append("@");
    }
    shown.append(address->host);
    if (address->port) {
        shown.append(":").append(*address->port);
    }
    constexpr std::string_view kFeishuHook = "/open-apis/bot/v2/hook/";
    if (address->path.substr(0, kFeishuHook.size()) == kFeishuHook &&
        address->path.size() > kFeishuHook.size()) {
        // Only the part after the last slash is masked. For example, "/open-apis/bot/v2/hook/abc"
        // keeps "/open-apis/bot/v2/hook/".
        const std::size_t lastSlash = address->path.rfind('/');
        shown.append(address->path.substr(0, lastSlash + 1)).append(kSecretMask);
    } else {
        shown.append(address->path);
    }
    if (address->query) {
        shown.append("?");
        bool first = true;
        for (std::string_view pair : splitText(*address->query, "&")) {
            if (!first) {
                shown.append("&");
            }
            first = false;
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos) {
                // A bare word may itself be the token.
                shown.append(pair.empty() ? "" : kSecretMask);
            } else {
                // Names are kept and non-empty values masked, so "k=abc&x=" becomes "k=" with the
                // mask, then "&x=".
                shown.append(pair.substr(0, equals + 1));
                if (equals + 1 < pair.size()) {
                    shown.append(kSecretMask);
                }
            }
        }
    }
    if (address->fragment) {
        shown.append("#").append(address->fragment->empty() ? "" : kSecretMask);
    }
    return shown;
}

}  // namespace

const std::vector<std::string>& AlertSettingKeys() {
    // This order fixes the order of AlertSettingLines, of keyList and of the reading in
    // AlertSettingsFromEntries. AlertEntries must hold each key, since AlertSettingLines reads it
    // with at(), which throws std::out_of_range on a missing key.
    static const std::vector<std::string> keys = {
        "drop",    "drop-places",    "top10", "lost",      "overtaken",     "failing",   "desktop",
        "webhook", "webhook-secret", "smtp",  "smtp-user", "smtp-password", "mail-from", "mail-to"};
    return keys;
}

// Returns nothing on success and the message otherwise. Every branch writes only after its checks
// pass, so a refused value leaves `settings` as it was.
std::optional<std::string> SetAlertSetting(AlertSettings& settings, std::string_view key,
                                           std::string_view value) {
    if (bool* flag = switchOf(settings, key)) {
        if (value != kOn && value != kOff) {
            return Cat({key, " 只能设为 on 或 off"});
        }
        *flag = value == kOn;
        return std::nullopt;
    }
    if (key == "drop-places") {
        int places = 0;
        const char* end = value.data() + value.size();
        // Refuses "", "0", "5x", "+5" and values past int's range; "5" sets 5.
        const auto [stop, error] = std::from_chars(value.data(), end, places);
        if (value.empty() || error != std::errc() || stop != end || places < 1) {
            return std::string("drop-places 须为不小于1的整数");
        }
        settings.dropPlaces = places;
        return std::nullopt;
    }
    std::string* text = textOf(settings, key);
    if (!text) {
        // The unknown key goes through TerminalCell before it is echoed.
        return Cat({"未知的提醒设置：", TerminalCell(key), "（可用：", keyList(), "）"});
    }
    // Checked before the emptiness test, and for secrets as well.
    if (hasControl(value)) {
        return Cat({key, " 不能含有换行或其他控制字符"});
    }
    // An empty value is always taken. It clears the field, and clearing webhook or smtp drops that
    // channel in SetChannels.
    if (!value.empty()) {
        if (key == "webhook" && !validAddress(value, {"http", "https"})) {
            return std::string("webhook 须为 http:// 或 https:// 开头、带主机名的地址");
        }
        if (key == "smtp" && !validAddress(value, {"smtp", "smtps"})) {
            return std::string("smtp 须为 smtp://主机[:端口] 或 smtps://主机[:端口]");
        }
        if ((key == "mail-from" || key == "mail-to") && !validMailbox(value)) {
            return Cat({key, " 须为一个邮件地址，如 name@example.com"});
        }
    }
    *text = std::string(value);
    return std::nullopt;
}

std::vector<std::string> AlertSettingLines(const AlertSettings& settings) {
    const std::map<std::string, std::string> entries = AlertEntries(settings);
    std::vector<std::string> lines;
    for (const std::string& key : AlertSettingKeys()) {
        std::string value = entries.at(key);
        if (value.empty()) {
            // An empty value prints as "key:" with no space.
            lines.push_back(Cat({key, ":"}));
            continue;
        }
        // Secrets are hidden whole, while addresses keep their scheme, host, port and path.
        if (key == "webhook-secret" || key == "smtp-password") {
            value = kSecretMask;
        } else if (key == "webhook" || key == "smtp") {
            value = maskedAddress(value);
        }
        lines.push_back(Cat({key, ": ", value}));
    }
    return lines;
}

std::string MaskedWebhook(std::string_view url) {
    return maskedAddress(url);
}

std::map<std::string, std::string> AlertEntries(const AlertSettings& settings) {
    // Returns a copy of kOn or kOff, so the map owns its texts.
    auto onOff = [](bool on) { return on ? kOn : kOff; };
    return {
        {"drop", onOff(settings.drop)},
        {"drop-places", std::to_string(settings.dropPlaces)},
        {"top10", onOff(settings.top10)},
        {"lost", onOff(settings.lost)},
        {"overtaken", onOff(settings.overtaken)},
        {"failing", onOff(settings.failing)},
        {"desktop", onOff(settings.desktop)},
        {"webhook", settings.webhook},
        {"webhook-secret", settings.webhookSecret},
        {"smtp", settings.smtp},
        {"smtp-user", settings.smtpUser},
        {"smtp-password", settings.smtpPassword},
        {"mail-from", settings.mailFrom},
        {"mail-to", settings.mailTo},
    };
}

AlertSettings AlertSettingsFromEntries(const std::map<std::string, std::string>& entries) {
    AlertSettings settings;
    // Keys outside AlertSettingKeys are ignored, and missing keys keep their defaults.
    for (const std::string& key : AlertSettingKeys()) {
        if (auto found = entries.find(key); found != entries.end()) {
            // A refused value leaves the default in place.
            SetAlertSetting(settings, key, found->second);
        }
    }
    return settings;
}

std::vector<AlertChannelId> SetChannels(const AlertSettings& settings) {
    std::vector<AlertChannelId> channels;
    // The order is always desktop, robot, mail. Mail needs both smtp and mail-to, so an smtp
    // without mail-to gives no Mail, and with everything unset the result is empty.
    if (settings.desktop) {
        channels.push_back(AlertChannelId::Desktop);
    }
    if (!settings.webhook.empty()) {
        channels.push_back(AlertChannelId::Robot);
    }
    if (!settings.smtp.empty() && !settings.mailTo.empty()) {
        channels.push_back(AlertChannelId::Mail);
    }
    return channels;
}

}  // namespace quillet
