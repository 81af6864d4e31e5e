#pragma once
// The alert mail: its recipients as the setting lists them, and the message's exact bytes. Pure;
// MailChannel sends it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alert/alert.h"

namespace quillet {

// The addresses of the mail-to setting, in order: separated by commas or semicolons (ASCII or
// full-width) and blanks, empty entries dropped.
std::vector<std::string> MailRecipients(std::string_view mailTo);

// A bare address: one "@" with text on both sides, and no blank, control character, angle
// bracket, comma, semicolon or quote that would change an SMTP command or a header.
bool IsMailAddress(std::string_view address);

// The subject "Quillet 排名提醒（N条）" as RFC 2047 words (=?UTF-8?B?…?=, whole characters,
// at most 75 characters each), folded one word a line after "Subject: ".
std::string EncodedSubject(std::size_t alertCount);

// The whole RFC 5322 message, CR LF line ends: Date (now, seconds since the epoch, in UTC),
// From, To (the mail-to setting's addresses), Subject, Message-ID (on messageIdHost), MIME
// 1.0, plain UTF-8 text in base64, and a body of one line per alert. CR, LF and other control
// characters in the addresses or the alert texts never reach the message as such.
std::string BuildMailMessage(std::string_view from, std::string_view to,
                             const std::vector<AlertRecord>& alerts, std::int64_t now,
                             std::string_view messageIdHost);

}  // namespace quillet
