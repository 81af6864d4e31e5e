/*
 * QtUi implements the abstract Ui interface for a single job, holding only references to the
 * WindowHost that owns the windows and the JobState of the job being served.
 * WindowHost::startHandler and WindowHost::startWorker construct one on the job's own thread and
 * pass it to the routine, so it exists only while that routine runs. The using-declarations keep
 * the base class's other overloads of ListAddRow, ShowMessage and ChartSet callable, which
 * overriding one overload would otherwise hide.
 */
#pragma once
// The UI services over Qt for one job: every call is carried out on the window thread through
// the WindowHost while the job waits.

#include "ui/jobs.h"
#include "ui/qt/window_host.h"
#include "ui/ui.h"

namespace quillet {

// Built on the job's stack for the length of one routine call; it is not shared between jobs.
class QtUi : public Ui {
public:
    // Neither reference is owned, so the host and the job must both outlive this object.
    QtUi(WindowHost& host, JobState& job) : host_(host), job_(job) {}

    std::string GetControlText(const std::string& control) override;
    void SetControlText(const std::string& control, const std::string& text) override;
    void SetControlVisible(const std::string& control, bool visible) override;
    void SetControlEnabled(const std::string& control, bool enabled) override;
    bool GetControlChecked(const std::string& control) override;
    void SetControlChecked(const std::string& control, bool checked) override;
    Bytes GetPictureBytes(const std::string& control) override;
    void SetPictureBytes(const std::string& control, const Bytes& bytes) override;
    int ComboSelectedIndex(const std::string& control) override;
    void ComboSelect(const std::string& control, int index) override;
    void SelectTabPage(const std::string& control, int page) override;
    void ListClear(const std::string& list) override;
    using Ui::ListAddRow;
    int ListAddRow(const std::string& list, std::optional<int> position,
                   std::optional<std::string> text) override;
    void ListSetCell(const std::string& list, int row, int column,
                     const std::string& text) override;
    std::string ListGetCell(const std::string& list, int row, int column) override;
    int ListSelectedRow(const std::string& list) override;
    void ListSelectRow(const std::string& list, int row) override;
    void ListEnsureVisible(const std::string& list, int row) override;
    int ListRowCount(const std::string& list) override;
    std::vector<std::vector<std::string>> ListRows(const std::string& list) override;
    void SetMenuItemVisible(const std::string& item, bool visible) override;
    void SetMenuItemEnabled(const std::string& item, bool enabled) override;
    void PopUpMenu(const std::string& menu) override;
    void OpenWindow(const std::string& window, const std::string& owner) override;
    using Ui::ShowMessage;
    void ShowMessage(const std::string& text, int buttons, const std::string& caption) override;
    void SetClipboardText(const std::string& text) override;
    std::optional<SaveChoice> AskSaveFile(const std::string& caption,
                                          const std::string& proposedName,
                                          const std::vector<std::string>& filters) override;
    void SetClipboardPicture(const Bytes& bytes) override;
    void OpenInBrowser(const std::string& address) override;
    void ProcessPendingEvents() override;
    void PauseProcessingEvents(int milliseconds) override;
    WorkerHandle StartWorker(Routine routine) override;
    void EndWorker(WorkerHandle handle) override;
    using Ui::ChartSet;
    void ChartSet(const std::string& chart, ChartNumber setting, double value) override;
    void ChartSet(const std::string& chart, ChartText setting, const std::string& text) override;
    void BrowserLoad(const std::string& control, const std::string& address) override;
    std::string BrowserCookie(const std::string& control) override;
    void BrowserClearCookies(const std::string& control) override;
    bool LocaleUses24Hour() override;
    void EndProgram() override;

private:
    // Each call reaches the windows through this reference.
    WindowHost& host_;
    // The job this Ui belongs to, fixed at construction.
    JobState& job_;
};

}  // namespace quillet
