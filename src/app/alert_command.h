#pragma once
// `quillet alert`: the alert settings, a test alert and the stored alerts from a terminal or a
// server without a display.

#include <QStringList>

namespace quillet {

// Exit status of `alert test` when a channel failed, and of `alert list` when the history
// cannot be opened (as `quillet track`).
inline constexpr int kAlertSendFailed = 1;
inline constexpr int kAlertNoStore = 3;

int RunAlertCommand(const QStringList& arguments);

}  // namespace quillet
