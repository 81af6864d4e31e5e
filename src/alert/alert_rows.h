#pragma once
// The rows of the alert list, the window's 超级列表框_提醒 and `quillet alert list` alike.
// Plain data, tested with tables; times are local times of the machine's zone (TZ).

#include <string>
#include <vector>

#include "alert/alert.h"

namespace quillet {

// 送达 of an alert: "已送达" once every delivery is sent; "待重试：<channel>：<reason>" while one
// is pending or failed, naming the first of them that has a reason; "待发送" while none of
// those has been tried; "未设置" when no channel was set as it was raised.
std::string DeliveryText(const std::vector<Delivery>& deliveries);

struct AlertRowTexts {
    std::string number;
    std::string raisedAt;  // local "yyyy-MM-dd HH:mm"
    std::string keyword;
    std::string itemId;
    std::string text;
    std::string delivery;

    // The six cells in column order: 序号, 时间, 关键词, 商品ID, 提醒, 送达.
    std::vector<std::string> cells() const;
    friend bool operator==(const AlertRowTexts&, const AlertRowTexts&) = default;
};
AlertRowTexts AlertRow(const AlertRecord& record, int number);

// One stored alert as a JSON object: keyword, item, kind (its word), text, raised_at (UTC,
// ISO 8601) and deliveries (each channel's word, state word, reason and tries).
std::string AlertJson(const AlertRecord& record);

}  // namespace quillet
