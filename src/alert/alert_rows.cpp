/*
 * Turns stored alerts into the alert list's row texts and into JSON objects. AlertRow fills the
 * six cells from the record, taking the delivery cell from DeliveryText. AlertJson writes the
 * raise time as a UTC stamp and each delivery with its channel and state words from the rules'
 * word functions.
 */
#include "alert/alert_rows.h"

#include <cstdio>
#include <ctime>

#include "alert/alert_rules.h"
#include "alert/alert_text.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

// Formats with gmtime_r, so the machine's zone (TZ) plays no part. For example, 0 gives
// "1970-01-01T00:00:00Z".
std::string utcStamp(std::int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return stamp;
}

}  // namespace

std::string DeliveryText(const std::vector<Delivery>& deliveries) {
    if (deliveries.empty()) {
        return "未设置";
    }
    // Set by any delivery that is not Sent, so that a pending delivery with no reason still keeps
    // the result from reading "已送达".
    bool unsent = false;
    for (const Delivery& delivery : deliveries) {
        if (delivery.state == DeliveryState::Sent) {
            continue;
        }
        unsent = true;
        // The scan stops at the first unsent delivery that has a reason. For example, [Sent,
        // Pending with no reason, Failed on mail with "timeout"] gives "待重试：邮件：timeout".
        if (!delivery.reason.empty()) {
            return Cat(
                {"待重试：", ChannelName(delivery.channel), "：", TerminalCell(delivery.reason)});
        }
    }
    return unsent ? "待发送" : "已送达";
}

std::vector<std::string> AlertRowTexts::cells() const {
    return {number, raisedAt, keyword, itemId, text, delivery};
}

AlertRowTexts AlertRow(const AlertRecord& record, int number) {
    return {std::to_string(number),          LocalMinuteText(record.raisedAt),
            record.alert.pair.keyword,       record.alert.pair.itemId,
            TerminalCell(record.alert.text), DeliveryText(record.deliveries)};
}

std::string AlertJson(const AlertRecord& record) {
    const RaisedAlert& alert = record.alert;
    std::string json = Cat(
        {"{\"keyword\":", JsonText(alert.pair.keyword), ",\"item\":", JsonText(alert.pair.itemId),
         ",\"kind\":", JsonText(AlertKindWord(alert.kind)), ",\"text\":", JsonText(alert.text),
         ",\"raised_at\":\"", utcStamp(record.raisedAt), "\",\"deliveries\":["});
    // A comma goes before every delivery but the first.
    bool first = true;
    for (const Delivery& delivery : record.deliveries) {
        json.append(first ? "" : ",")
            .append("{\"channel\":")
            .append(JsonText(ChannelWord(delivery.channel)))
            .append(",\"state\":")
            .append(JsonText(DeliveryStateWord(delivery.state)))
            .append(",\"reason\":")
            .append(JsonText(delivery.reason))
            .append(",\"tries\":")
            .append(std::to_string(delivery.tries))
            .append("}");
        first = false;
    }
    return json.append("]}");
}

}  // namespace quillet
