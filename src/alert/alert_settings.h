#pragma once
// The alert settings as `quillet alert set/show` and the settings file have them: one key per
// setting, its value as text, secrets masked wherever they are shown.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alert/alert.h"

namespace quillet {

// What a secret shows as once it is set.
inline constexpr const char* kSecretMask = "••••••";

// The keys in the order `alert show` lists them.
const std::vector<std::string>& AlertSettingKeys();

// Sets one setting from its command key and text: drop, top10, lost, overtaken, failing and
// desktop take "on" or "off"; drop-places a whole number of 1 or more; webhook an http:// or
// https:// address with a host; smtp an smtp:// or smtps:// address with a host (and a port of
// digits); mail-from and mail-to an address with an "@"; webhook-secret, smtp-user and
// smtp-password any text. An empty text clears every text setting. No text may hold a line
// break or another control character (they end up in request and mail headers). Gives the
// usage error in Chinese, which never repeats a value, and leaves the settings as they were;
// nothing on success.
std::optional<std::string> SetAlertSetting(AlertSettings& settings, std::string_view key,
                                           std::string_view value);

// "key: value" for every key in order, "key:" alone when unset; switches as on/off. The robot
// secret and the mail password show as kSecretMask when set, the robot's address and the mail
// server as MaskedWebhook gives them.
std::vector<std::string> AlertSettingLines(const AlertSettings& settings);

// An address as it may be shown: the scheme, host, port and path kept; user-info and every
// query value (a bare query word whole) and any fragment replaced by kSecretMask; the last path
// segment of a Feishu hook (/open-apis/bot/v2/hook/<token>) masked too. A text that is no
// address with a scheme and host shows as kSecretMask alone.
std::string MaskedWebhook(std::string_view url);

// The settings as the settings file keeps them: every key as its text.
std::map<std::string, std::string> AlertEntries(const AlertSettings& settings);
// Back from the file's entries: a missing key, or one whose value SetAlertSetting refuses,
// keeps its default; unknown keys are left alone.
AlertSettings AlertSettingsFromEntries(const std::map<std::string, std::string>& entries);

// The channels alerts go to with these settings, in the order desktop, robot, mail: the
// desktop when on, the robot when its address is set, mail when the server and a receiver are.
std::vector<AlertChannelId> SetChannels(const AlertSettings& settings);

}  // namespace quillet
