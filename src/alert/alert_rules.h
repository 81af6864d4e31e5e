#pragma once
// What counts as a change: the alerts one watched pair raises from its checks, and the words and
// names of kinds and channels. Plain functions, tested with tables over pairs of checks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alert/alert.h"

namespace quillet {

// The kinds as the history and the settings keep them: drop, top10, lost, overtaken, failing;
// and back (nothing for another word).
std::string AlertKindWord(AlertKind kind);
std::optional<AlertKind> AlertKindFromWord(std::string_view word);
// The channels as the history keeps them (desktop, robot, mail) and as people read them (桌面通知,
// 群机器人, 邮件); and the word back.
std::string ChannelWord(AlertChannelId channel);
std::optional<AlertChannelId> ChannelFromWord(std::string_view word);
std::string ChannelName(AlertChannelId channel);
// A delivery's state as the history keeps it (pending, sent, failed); and back.
std::string DeliveryStateWord(DeliveryState state);
std::optional<DeliveryState> DeliveryStateFromWord(std::string_view word);

// How many results directly above the item a check keeps, and an alert names at most.
inline constexpr int kAboveKept = 10;
inline constexpr int kOvertakersNamed = 3;
// The checks in a row that must all be Incomplete or Failed for `failing`.
inline constexpr int kFailingChecks = 3;

// The alerts one pair raises, in kind order (drop, top10, lost, overtaken, failing), each text
// starting "<keyword> · <item> ". The first four compare the newest complete check with the
// complete check before it; `failing` looks at the last three checks of any outcome. A kind
// that is switched off, or that input.raisedToday or input.raisedByJudgedCheck holds, raises
// nothing.
//  - drop: found both times, the rank number grew by settings.dropPlaces or more.
//  - top10: found within the first 10 one time and not the other (not found counts as outside;
//    its side reads "未进前200"). A fall out of the pages read thus raises `lost` and `top10`.
//  - lost: found before, not found now.
//  - overtaken: found both times, not risen, and the check before kept results (a check made
//    before results were kept compares with nothing). The newcomers are the results kept within
//    the 10 ranks directly above the item now whose item was not kept above it before. Up to 3
//    are named in rank order as "<title>（<shop>）" (the item ID when the title is empty, no
//    brackets when the shop is), joined by "、", and the text ends "等N个商品", N counting them
//    all.
//  - failing: the last 3 checks all Incomplete or Failed; the reason is the newest one's.
std::vector<RaisedAlert> AlertsOf(const AlertInput& input, const AlertSettings& settings);

// Why a check did not complete, in a few words: "3页全部读取失败", "2页读取失败，已读3页".
std::string IncompleteReason(const CheckRecord& check);

}  // namespace quillet
