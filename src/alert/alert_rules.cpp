/*
 * Decides which alerts one watched pair raises, and maps kinds, channels and delivery states to
 * their stored words and readable names. AlertsOf compares the newest complete check with the
 * complete check before it for drop, top10, lost and overtaken, then looks at the latest checks of
 * any outcome for failing. Each candidate passes through one local filter that drops a kind that
 * is switched off or already raised. The FromWord functions run through every value and compare it
 * with its Word, so each word and its reverse cannot drift apart.
 */
#include "alert/alert_rules.h"

#include <algorithm>
#include <array>

#include "alert/alert_text.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

// AlertKindFromWord can parse back only the kinds listed here; kChannels serves ChannelFromWord in
// the same way.
constexpr std::array<AlertKind, 5> kKinds = {AlertKind::Drop, AlertKind::Top10, AlertKind::Lost,
                                             AlertKind::Overtaken, AlertKind::Failing};
constexpr std::array<AlertChannelId, 3> kChannels = {AlertChannelId::Desktop, AlertChannelId::Robot,
                                                     AlertChannelId::Mail};

bool found(const CheckRecord& check) {
    return check.outcome == CheckOutcome::Found;
}

// A check that is not Found is never inside the top 10, whatever its rank field holds.
bool inTop10(const CheckRecord& check) {
    return found(check) && check.rank <= 10;
}

bool switchedOn(AlertKind kind, const AlertSettings& settings) {
    switch (kind) {
        case AlertKind::Drop:
            return settings.drop;
        case AlertKind::Top10:
            return settings.top10;
        case AlertKind::Lost:
            return settings.lost;
        case AlertKind::Overtaken:
            return settings.overtaken;
        // Failing leaves the switch so that a single final return covers it, along with any value
        // outside the enum; the word and name functions below end the same way.
        case AlertKind::Failing:
            break;
    }
    return settings.failing;
}

bool holds(const std::vector<AlertKind>& kinds, AlertKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string rankText(int rank) {
    return Cat({"第", std::to_string(rank), "名"});
}

// A result as an alert names it. Titles come from the network: a line break in one would split
// the alert in a digest that puts one alert on each line.
std::string resultName(const KeptResult& result) {
    // For example, title "A" with shop "B" gives "A（B）", and an empty title with item "52" and no
    // shop gives "52".
    std::string name = TerminalCell(result.title.empty() ? result.itemId : result.title);
    if (!result.shop.empty()) {
        name.append("（").append(TerminalCell(result.shop)).append("）");
    }
    return name;
}

// The results kept within the 10 ranks directly above the item now whose item was not kept
// above it before, in rank order.
std::vector<const KeptResult*> newcomersAbove(const CheckRecord& now, const CheckRecord& before) {
    std::vector<const KeptResult*> newcomers;
    for (const KeptResult& result : now.kept) {
        // Keeps only ranks strictly above the item and no more than kAboveKept above it. For
        // example, with now.rank 19 it keeps ranks 9 to 18 and skips 8 and 19.
        if (result.rank >= now.rank || result.rank < now.rank - kAboveKept) {
            continue;
        }
        const bool wasAbove =
            std::any_of(before.kept.begin(), before.kept.end(), [&](const KeptResult& earlier) {
                // An earlier result counts only if it sat above the earlier rank. The first result
                // that is kept when none is above the item therefore never makes a newcomer look
                // old.
                return earlier.rank < before.rank && earlier.itemId == result.itemId;
            });
        if (!wasAbove) {
            newcomers.push_back(&result);
        }
    }
    // The pointers point into now.kept, so they are valid only while `now` lives.
    std::sort(newcomers.begin(), newcomers.end(),
              [](const KeptResult* a, const KeptResult* b) { return a->rank < b->rank; });
    return newcomers;
}

}  // namespace

std::string AlertKindWord(AlertKind kind) {
    switch (kind) {
        case AlertKind::Drop:
            return "drop";
        case AlertKind::Top10:
            return "top10";
        case AlertKind::Lost:
            return "lost";
        case AlertKind::Overtaken:
            return "overtaken";
        case AlertKind::Failing:
            break;
    }
    return "failing";
}

// The match is exact and case-sensitive, so "Drop" gives nothing.
std::optional<AlertKind> AlertKindFromWord(std::string_view word) {
    for (AlertKind kind : kKinds) {
        if (word == AlertKindWord(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string ChannelWord(AlertChannelId channel) {
    switch (channel) {
        case AlertChannelId::Desktop:
            return "desktop";
        case AlertChannelId::Robot:
            return "robot";
        case AlertChannelId::Mail:
            break;
    }
    return "mail";
}

std::optional<AlertChannelId> ChannelFromWord(std::string_view word) {
    for (AlertChannelId channel : kChannels) {
        if (word == ChannelWord(channel)) {
            return channel;
        }
    }
    return std::nullopt;
}

std::string ChannelName(AlertChannelId channel) {
    switch (channel) {
        case AlertChannelId::Desktop:
            return "桌面通知";
        case AlertChannelId::Robot:
            return "群机器人";
        case AlertChannelId::Mail:
            break;
    }
    return "邮件";
}

std::string DeliveryStateWord(DeliveryState state) {
    switch (state) {
        case DeliveryState::Pending:
            return "pending";
        case DeliveryState::Sent:
            return "sent";
        case DeliveryState::Failed:
            break;
    }
    return "failed";
}

std::optional<DeliveryState> DeliveryStateFromWord(std::string_view word) {
    for (DeliveryState state :
         {DeliveryState::Pending, DeliveryState::Sent, DeliveryState::Failed}) {
        if (word == DeliveryStateWord(state)) {
            return state;
        }
    }
    return std::nullopt;
}

std::string IncompleteReason(const CheckRecord& check) {
    // No failed pages is still an incomplete check, so it gets the generic reason. For example,
    // pagesFailed 2 with pagesRead 3 gives "2页读取失败，已读3页".
    if (check.pagesFailed <= 0) {
        return "页面读取失败";
    }
    const std::string failed = std::to_string(check.pagesFailed);
    if (check.pagesRead <= 0) {
        return Cat({failed, "页全部读取失败"});
    }
    return Cat({failed, "页读取失败，已读", std::to_string(check.pagesRead), "页"});
}

std::vector<RaisedAlert> AlertsOf(const AlertInput& input, const AlertSettings& settings) {
    std::vector<RaisedAlert> raised;
    // For example, keyword 连衣裙 and item 520000000101 give "连衣裙 · 520000000101 ".
    const std::string prefix = Cat({input.pair.keyword, " · ", input.pair.itemId, " "});
    auto raise = [&](AlertKind kind, std::int64_t checkId, const std::string& what) {
        // This filter is the only way into `raised`, and the order of the checks below fixes the
        // kind order of the result.
        if (!switchedOn(kind, settings) || holds(input.raisedToday, kind) ||
            holds(input.raisedByJudgedCheck, kind)) {
            return;
        }
        raised.push_back({input.pair, checkId, kind, Cat({prefix, what})});
    };

    // A pair with fewer than two complete checks can raise only `failing`.
    if (input.newestComplete && input.previousComplete) {
        const CheckRecord& now = *input.newestComplete;
        const CheckRecord& before = *input.previousComplete;
        const std::int64_t id = input.newestCompleteId;
        const bool bothFound = found(now) && found(before);

        // The max keeps a stored dropPlaces of 0 or less from raising on every unchanged rank. For
        // example, before 12, now 19 and dropPlaces 5 give 7 ≥ 5, so the text reads "排名下降：第12名 →
        // 第19名（↓7）".
        if (bothFound && now.rank - before.rank >= std::max(settings.dropPlaces, 1)) {
            raise(AlertKind::Drop, id,
                  Cat({"排名下降：", rankText(before.rank), " → ", rankText(now.rank), "（↓",
                       std::to_string(now.rank - before.rank), "）"}));
        }
        // Found at 8 before and NotFound now raises top10 here and lost below.
        if (inTop10(now) != inTop10(before)) {
            raise(AlertKind::Top10, id,
                  Cat({inTop10(now) ? "进入前十：" : "跌出前十：", LatestRankText(before), " → ",
                       LatestRankText(now)}));
        }
        if (found(before) && now.outcome == CheckOutcome::NotFound) {
            raise(AlertKind::Lost, id, Cat({"搜索不到了（上次", rankText(before.rank), "）"}));
        }
        // A rank number that did not shrink means not risen. An empty before.kept marks a check
        // recorded before results were kept, which has nothing to compare with.
        if (bothFound && now.rank >= before.rank && !before.kept.empty()) {
            const std::vector<const KeptResult*> newcomers = newcomersAbove(now, before);
            if (!newcomers.empty()) {
                std::string names;
                // Names stop at kOvertakersNamed while the count covers every newcomer. For
                // example, 5 newcomers name three and end "等5个商品".
                for (std::size_t i = 0; i < newcomers.size() && i < kOvertakersNamed; ++i) {
                    if (i > 0) {
                        names += "、";
                    }
                    names += resultName(*newcomers[i]);
                }
                raise(AlertKind::Overtaken, id,
                      Cat({"被超过：", names, "等", std::to_string(newcomers.size()), "个商品"}));
            }
        }
    }

    const auto& last = input.lastChecks;
    // lastChecks is newest first, so only the newest kFailingChecks are judged. A list cut short
    // by a complete check fails the size test.
    if (last.size() >= static_cast<std::size_t>(kFailingChecks) &&
        std::all_of(last.begin(), last.begin() + kFailingChecks, [](const CheckRecord& check) {
            return check.outcome == CheckOutcome::Incomplete ||
                   check.outcome == CheckOutcome::Failed;
        })) {
        // Judged on the newest check of any outcome, so raisedByJudgedCheck blocks a second
        // failing alert for that same check.
        raise(AlertKind::Failing, input.lastCheckId,
              Cat({"连续", std::to_string(kFailingChecks), "次检查未完成（最近：",
                   IncompleteReason(last.front()), "）"}));
    }
    return raised;
}

}  // namespace quillet
