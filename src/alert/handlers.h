#pragma once
// The alert page's handlers: its settings, the test alert, the list of stored alerts and its
// menu, and the alerts a window run raises.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "alert/alert_page.h"
#include "export/handlers.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

// What the bound handlers share: the history (opened once, by the first job that needs it),
// the saved settings the boxes show masked, and the alerts the list shows row by row.
class AlertState {
public:
    explicit AlertState(AlertAccess access) : access_(std::move(access)) {}

    AlertStore* store() const;
    const std::string& openError() const;
    AlertSettingsStore* settingsStore() const { return access_.settings.get(); }
    AlertChannels channels(const AlertSettings& settings) const;

    AlertSettings saved() const;
    void setSaved(AlertSettings settings);
    std::vector<AlertRecord> rows() const;
    void setRows(std::vector<AlertRecord> rows);

private:
    void openOnce() const;

    // Written once, under opened_, and only read after it.
    mutable AlertAccess access_;
    mutable std::shared_ptr<AlertStore> store_;
    mutable std::string openError_;
    mutable std::once_flag opened_;
    mutable std::mutex mutex_;
    AlertSettings saved_;
    std::vector<AlertRecord> rows_;
};

// Fills the boxes from the saved settings (secrets masked) and the list from the history.
void ShowAlertPage(Ui& ui, AlertState& state);
// The newest alerts, newest first.
void ShowAlertList(Ui& ui, AlertState& state);
void SaveAlertsPressed(Ui& ui, AlertState& state);
// Sends one test alert through the channels the boxes set now, saved or not.
void TestAlertPressed(Ui& ui, AlertState& state);
// After a run of checks from the window: raises the run's alerts, sends them and what is still
// pending, and shows them in the list.
void RaiseAlertsAfterRun(Ui& ui, AlertState& state);
// The selected alert; nothing when none is selected.
std::optional<AlertRecord> SelectedAlert(Ui& ui, const AlertState& state);
// The list as 导出表格… writes it.
ExportRequest AlertExportRequest(Ui& ui);

std::shared_ptr<AlertState> BindAlertHandlers(EventTable& events, AlertAccess access);

}  // namespace quillet
