#pragma once
// `quillet track`: the watch list and its checks from a terminal, a timer or a server, with the
// same store and the same check as the window.

#include <QStringList>

namespace quillet {

// Exit statuses beyond 0 (done) and 2 (usage error).
inline constexpr int kTrackIncomplete = 1;  // run: some check was incomplete or failed
inline constexpr int kTrackNoStore = 3;     // the history could not be opened

int RunTrackCommand(const QStringList& arguments);

}  // namespace quillet
