/*
 * Implements the program's Ui services in memory for tests, built from the same window tables as
 * the real window. The constructor turns each table control into a Control entry keyed by its
 * name, or by "window/name" for the secondary windows. Test-side calls (fire, type,
 * chooseComboEntry, selectRow) change that state and run bound handlers inline. The Ui overrides
 * change it or append to record vectors that the accessors return as copies. Every shared member
 * is touched only under mutex_, and event handlers are always called after the lock is released,
 * because they call back into methods that take the same non-recursive mutex. Workers run on
 * JobRunner threads, and most overrides start with checkStop so a running job sees a stop request
 * there.
 */
#include "fake_ui.h"

#include <stdexcept>

#include "text/times.h"
#include "ui/window_table.h"

namespace quillet {

// workers_ is declared after network_, so it is built from the already-moved network.
FakeUi::FakeUi(const EventTable* events, net::Network network)
    : events_(events), network_(std::move(network)), workers_(network_) {
    // The window's own entry has kind -1 so no kind check accepts it, and it holds the window
    // title as its text. Its controls are keyed by prefix plus control name.
    const auto addWindow = [this](const WindowDef& window, const std::string& prefix) {
        Control& own = controls_[std::string(window.name)];
        own.kind = -1;
        own.text = std::string(window.title);
        for (const ControlDef& def : window.controls) {
            Control& c = controls_[prefix + std::string(def.name)];
            c.kind = static_cast<int>(def.kind);
            c.text = std::string(def.text);
            c.visible = def.visible;
            c.checked = def.checked;
            c.columns = static_cast<int>(def.columns.size());
            c.entries = static_cast<int>(def.entries.size());
            if (def.kind == ControlKind::TabControl) {
                c.selected = 0;  // a tab control shows its first page
            } else if (def.kind == ControlKind::ComboBox) {
                // A combo box starts on the entry InitialComboEntry picks from its definition;
                // other kinds keep selected at -1.
                c.selected = InitialComboEntry(def);
            }
        }
    };
    // Main-window controls keep their bare names; controls of the other three windows are keyed
    // "window/control".
    addWindow(mainWindowDef(), "");
    for (const WindowDef* window :
         {&imageBrowserWindowDef(), &loginWindowDef(), &rivalsWindowDef()}) {
        addWindow(*window, std::string(window->name) + "/");
    }
    // Menus come from the main window's table only. Every item starts visible and enabled, and an
    // item appearing in two menus shares one pair of flags.
    for (const MenuDef& menu : mainWindowDef().menus) {
        auto& items = menus_[std::string(menu.caption)];
        for (auto item : menu.items) {
            items.emplace_back(item);
            menuItems_[std::string(item)] = true;
            menuItemsEnabled_[std::string(item)] = true;
        }
    }
}

// Stops the worker threads while every member they may touch is still alive.
FakeUi::~FakeUi() {
    workers_.stopAll();
}

FakeUi::Control& FakeUi::control(const std::string& name) {
    auto it = controls_.find(name);
    if (it == controls_.end()) {
        throw std::logic_error("FakeUi: no control named \"" + name + "\"");
    }
    return it->second;
}

// Reuses the non-const lookup; the throw on an unknown name is the same.
const FakeUi::Control& FakeUi::control(const std::string& name) const {
    return const_cast<FakeUi*>(this)->control(name);
}

// Throws when the name exists but is not a check box, as well as when it is unknown.
FakeUi::Control& FakeUi::checkBox(const std::string& name) {
    Control& c = control(name);
    if (c.kind != static_cast<int>(ControlKind::CheckBox)) {
        throw std::logic_error("FakeUi: \"" + name + "\" is not a check box");
    }
    return c;
}

FakeUi::Control& FakeUi::list(const std::string& name) {
    Control& c = control(name);
    if (c.kind != static_cast<int>(ControlKind::ListView)) {
        throw std::logic_error("FakeUi: \"" + name + "\" is not a list view");
    }
    return c;
}

// On the test thread CurrentJob is null and this does nothing.
void FakeUi::checkStop() const {
    if (JobState* job = CurrentJob()) {
        job->check();
    }
}

// Every caller already holds mutex_.
void FakeUi::record(std::string entry) {
    log_.push_back(std::move(entry));
}

// The check box toggles even when no handler is bound. The lock covers only the toggle and is
// released before the handler runs, since the handler re-enters methods that lock mutex_.
bool FakeUi::fire(const std::string& control, Event event) {
    if (event == Event::Clicked) {
        std::lock_guard lock(mutex_);
        auto it = controls_.find(control);
        if (it != controls_.end() && it->second.kind == static_cast<int>(ControlKind::CheckBox)) {
            it->second.checked = !it->second.checked;
        }
    }
    // With no event table, every fire returns false.
    const Routine* handler = events_ ? events_->find(control, event) : nullptr;
    if (!handler) {
        return false;
    }
    // The handler runs inline, on the test thread, as a job runs on its own thread.
    const net::ScopedThreadNetwork network(&network_);
    (*handler)(*this);
    return true;
}

// Only sets the text; no event is raised.
void FakeUi::type(const std::string& name, const std::string& text) {
    std::lock_guard lock(mutex_);
    control(name).text = text;
}

void FakeUi::chooseComboEntry(const std::string& combo, int index) {
    {
        std::lock_guard lock(mutex_);
        Control& c = control(combo);
        if (c.kind != static_cast<int>(ControlKind::ComboBox)) {
            throw std::logic_error("FakeUi: \"" + combo + "\" is not a combo box");
        }
        // An index outside [0, entries) leaves the box with no selection (-1) rather than failing.
        c.selected = index >= 0 && index < c.entries ? index : -1;
    }
    // Fired after the lock scope ends so the Chosen handler can read the new selection.
    fire(combo, Event::Chosen);
}

// Throws for an item name no menu holds, so a misspelt choice fails at once instead of silently
// dismissing the menu.
void FakeUi::setNextMenuChoice(const std::string& item) {
    std::lock_guard lock(mutex_);
    if (!menuItems_.count(item)) {
        throw std::logic_error("FakeUi: no menu item \"" + item + "\"");
    }
    nextMenuChoice_ = item;
}

void FakeUi::setNextSaveFile(const std::string& path, int filter) {
    std::lock_guard lock(mutex_);
    nextSaveFile_ = SaveChoice{path, filter};
}

void FakeUi::setBrowserCookie(const std::string& cookie) {
    std::lock_guard lock(mutex_);
    browserCookie_ = cookie;
}

void FakeUi::setLocaleUses24Hour(std::optional<bool> uses24Hour) {
    std::lock_guard lock(mutex_);
    uses24Hour_ = uses24Hour;
}

// These accessors all return copies taken under the lock, so a test reads a consistent snapshot
// while workers keep appending.
std::vector<FakeUi::Message> FakeUi::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}
std::vector<FakeUi::Popup> FakeUi::popups() const {
    std::lock_guard lock(mutex_);
    return popups_;
}
std::vector<FakeUi::SaveDialog> FakeUi::saveDialogs() const {
    std::lock_guard lock(mutex_);
    return saveDialogs_;
}
std::vector<std::string> FakeUi::clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}
std::vector<Bytes> FakeUi::clipboardPictures() const {
    std::lock_guard lock(mutex_);
    return clipboardPictures_;
}
std::vector<std::string> FakeUi::openedAddresses() const {
    std::lock_guard lock(mutex_);
    return opened_;
}
std::vector<std::string> FakeUi::openedWindows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}
std::vector<std::string> FakeUi::browserLoads() const {
    std::lock_guard lock(mutex_);
    return browserLoads_;
}
std::vector<std::string> FakeUi::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}
std::vector<int> FakeUi::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}
int FakeUi::pendingEventCalls() const {
    std::lock_guard lock(mutex_);
    return pendingEventCalls_;
}
bool FakeUi::visible(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return control(name).visible;
}
bool FakeUi::enabled(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return control(name).enabled;
}

bool FakeUi::menuItemVisible(const std::string& item) const {
    std::lock_guard lock(mutex_);
    auto it = menuItems_.find(item);
    if (it == menuItems_.end()) {
        throw std::logic_error("FakeUi: no menu item \"" + item + "\"");
    }
    return it->second;
}
bool FakeUi::menuItemEnabled(const std::string& item) const {
    std::lock_guard lock(mutex_);
    auto it = menuItemsEnabled_.find(item);
    if (it == menuItemsEnabled_.end()) {
        throw std::logic_error("FakeUi: no menu item \"" + item + "\"");
    }
    return it->second;
}
int FakeUi::rowCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    // list() is non-const; the const_cast lets this const accessor reuse its kind check.
    return static_cast<int>(const_cast<FakeUi*>(this)->list(name).rows.size());
}
// A row index out of range returns an empty vector instead of throwing; an unknown or non-list
// name still throws.
std::vector<std::string> FakeUi::row(const std::string& name, int row) const {
    std::lock_guard lock(mutex_);
    const Control& c = const_cast<FakeUi*>(this)->list(name);
    if (row < 0 || row >= static_cast<int>(c.rows.size())) {
        return {};
    }
    return c.rows[static_cast<size_t>(row)];
}
ChartModel FakeUi::chart() const {
    std::lock_guard lock(mutex_);
    return chart_;
}
bool FakeUi::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::string FakeUi::GetControlText(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    return control(name).text;
}

// Each setter appends a "Method name=value" line to log_, which keeps the order of control updates
// across handlers and workers.
void FakeUi::SetControlText(const std::string& name, const std::string& text) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name).text = text;
    record("SetControlText " + name + "=" + text);
}

void FakeUi::SetControlVisible(const std::string& name, bool visible) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name).visible = visible;
    record("SetControlVisible " + name + "=" + (visible ? "1" : "0"));
}

void FakeUi::SetControlEnabled(const std::string& name, bool enabled) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name).enabled = enabled;
    record("SetControlEnabled " + name + "=" + (enabled ? "1" : "0"));
}

bool FakeUi::GetControlChecked(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    return checkBox(name).checked;
}

void FakeUi::SetControlChecked(const std::string& name, bool checked) {
    checkStop();
    std::lock_guard lock(mutex_);
    checkBox(name).checked = checked;
    record("SetControlChecked " + name + "=" + (checked ? "1" : "0"));
}

Bytes FakeUi::GetPictureBytes(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    return control(name).picture;
}

void FakeUi::SetPictureBytes(const std::string& name, const Bytes& bytes) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name).picture = bytes;
    // Only the byte count goes into the log, not the picture.
    record("SetPictureBytes " + name + "=" + std::to_string(bytes.size()));
}

// Reads `selected` without a kind check, so a tab control's page or a list's row comes back too.
int FakeUi::ComboSelectedIndex(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    return control(name).selected;
}

// Same clamping as chooseComboEntry, but no Chosen event, because a program-side selection is not
// a user choice.
void FakeUi::ComboSelect(const std::string& name, int index) {
    checkStop();
    std::lock_guard lock(mutex_);
    Control& c = control(name);
    if (c.kind != static_cast<int>(ControlKind::ComboBox)) {
        throw std::logic_error("FakeUi: \"" + name + "\" is not a combo box");
    }
    c.selected = index >= 0 && index < c.entries ? index : -1;
}

// An out-of-range page is ignored and the current page stays, unlike a combo box, which drops to
// -1. A tab control's page count is its definition's entry count.
void FakeUi::SelectTabPage(const std::string& name, int page) {
    checkStop();
    std::lock_guard lock(mutex_);
    Control& c = control(name);
    if (c.kind != static_cast<int>(ControlKind::TabControl)) {
        throw std::logic_error("FakeUi: \"" + name + "\" is not a tab control");
    }
    if (page >= 0 && page < c.entries) {
        c.selected = page;
    }
}

// Test-side, so no checkStop.
int FakeUi::currentTabPage(const std::string& name) {
    std::lock_guard lock(mutex_);
    return control(name).selected;
}

void FakeUi::ListClear(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    Control& c = list(name);
    c.rows.clear();
    // A cleared list has no selection.
    c.selected = -1;
    record("ListClear " + name);
}

// An absent or out-of-range position appends. Example: with 3 rows and row 1 selected, inserting
// at 1 gives at=1 and moves the selection to 2, so it stays on the same row; position 7 gives at=3
// and leaves the selection alone. A selection of -1 never shifts, since at is never negative.
int FakeUi::ListAddRow(const std::string& name, std::optional<int> position,
                       std::optional<std::string> text) {
    checkStop();
    std::lock_guard lock(mutex_);
    Control& c = list(name);
    int count = static_cast<int>(c.rows.size());
    int at = position && *position >= 0 && *position < count ? *position : count;
    // The new row has one empty cell per table column, and `text`, when given, fills the first. A
    // list with no columns gets an empty row.
    std::vector<std::string> cells(static_cast<size_t>(c.columns));
    if (text && !cells.empty()) {
        cells[0] = *text;
    }
    c.rows.insert(c.rows.begin() + at, std::move(cells));
    if (c.selected >= at) {
        ++c.selected;
    }
    record("ListAddRow " + name + " " + std::to_string(at));
    return at;
}

void FakeUi::ListSetCell(const std::string& name, int row, int column, const std::string& text) {
    checkStop();
    std::lock_guard lock(mutex_);
    Control& c = list(name);
    // Writes outside the grid are dropped and leave no log entry.
    if (row < 0 || row >= static_cast<int>(c.rows.size()) || column < 0 || column >= c.columns) {
        return;
    }
    c.rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    record("ListSetCell " + name + " " + std::to_string(row) + "," + std::to_string(column) + "=" +
           text);
}

std::string FakeUi::ListGetCell(const std::string& name, int row, int column) {
    checkStop();
    std::lock_guard lock(mutex_);
    Control& c = list(name);
    if (row < 0 || row >= static_cast<int>(c.rows.size()) || column < 0 || column >= c.columns) {
        return {};
    }
    return c.rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

int FakeUi::ListSelectedRow(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    return list(name).selected;
}

void FakeUi::ListSelectRow(const std::string& name, int row) {
    checkStop();
    std::lock_guard lock(mutex_);
    Control& c = list(name);
    // As in the window: a row that does not exist, -1 included, leaves the selection.
    if (row >= 0 && row < static_cast<int>(c.rows.size())) {
        c.selected = row;
    }
}

// Unlike ListSelectRow, an out-of-range row here clears the selection to -1, as a click on empty
// space does.
void FakeUi::selectRow(const std::string& name, int row) {
    std::lock_guard lock(mutex_);
    Control& c = list(name);
    c.selected = row >= 0 && row < static_cast<int>(c.rows.size()) ? row : -1;
}

// Only checks that the list exists; there is no scrolling to model.
void FakeUi::ListEnsureVisible(const std::string& name, int) {
    checkStop();
    std::lock_guard lock(mutex_);
    list(name);
}

int FakeUi::ListRowCount(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    return static_cast<int>(list(name).rows.size());
}

std::vector<std::vector<std::string>> FakeUi::ListRows(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    return list(name).rows;
}

void FakeUi::SetMenuItemEnabled(const std::string& item, bool enabled) {
    checkStop();
    std::lock_guard lock(mutex_);
    auto it = menuItemsEnabled_.find(item);
    if (it == menuItemsEnabled_.end()) {
        throw std::logic_error("FakeUi: no menu item \"" + item + "\"");
    }
    it->second = enabled;
}

void FakeUi::SetMenuItemVisible(const std::string& item, bool visible) {
    checkStop();
    std::lock_guard lock(mutex_);
    auto it = menuItems_.find(item);
    if (it == menuItems_.end()) {
        throw std::logic_error("FakeUi: no menu item \"" + item + "\"");
    }
    it->second = visible;
}

// The pop-up records the items visible at this moment. The choice set by setNextMenuChoice is
// taken only if that item is visible and enabled, and it is consumed by every pop-up whether or
// not it is taken. The chosen item's handler is fired after the lock is released.
void FakeUi::PopUpMenu(const std::string& menu) {
    checkStop();
    std::optional<std::string> choice;
    {
        std::lock_guard lock(mutex_);
        auto it = menus_.find(menu);
        if (it == menus_.end()) {
            throw std::logic_error("FakeUi: no menu \"" + menu + "\"");
        }
        Popup popup{menu, {}};
        for (const auto& item : it->second) {
            // Every item in menus_ was entered in menuItems_ by the constructor, so this lookup
            // never adds an entry.
            if (menuItems_[item]) {
                popup.visibleItems.push_back(item);
            }
        }
        if (nextMenuChoice_) {
            for (const auto& item : popup.visibleItems) {
                // A disabled item shows but cannot be chosen.
                if (item == *nextMenuChoice_ && menuItemsEnabled_[item]) {
                    choice = item;
                }
            }
        }
        nextMenuChoice_.reset();
        popups_.push_back(std::move(popup));
    }
    if (choice) {
        fire(*choice, Event::Chosen);
    }
}

// Throws if the window name is unknown, records the opening and then raises Created. The owner
// argument is not used.
void FakeUi::OpenWindow(const std::string& window, const std::string&) {
    checkStop();
    {
        std::lock_guard lock(mutex_);
        control(window);
        windows_.push_back(window);
        // These windows start from their tables again at every opening; the login window
        // keeps its page.
        for (const WindowDef* def : {&imageBrowserWindowDef(), &rivalsWindowDef()}) {
            if (window != def->name) {
                continue;
            }
            // Only text, picture, rows and selection are reset; visibility, enabled and checked
            // state carry over from the last opening.
            controls_[window].text = std::string(def->title);
            for (const ControlDef& c : def->controls) {
                Control& ctl = controls_[window + "/" + std::string(c.name)];
                ctl.text = std::string(c.text);
                ctl.picture.clear();
                ctl.rows.clear();
                ctl.selected = -1;
            }
        }
    }
    fire(window, Event::Created);
}

void FakeUi::ShowMessage(const std::string& text, int buttons, const std::string& caption) {
    checkStop();
    // Taken before the lock. fromWorker is true only when the caller is a job of kind Worker, not
    // for inline handlers on the test thread.
    JobState* job = CurrentJob();
    std::lock_guard lock(mutex_);
    messages_.push_back({text, buttons, caption, job && job->kind() == JobState::Kind::Worker});
}

// Every dialog is recorded. The prepared answer is moved out and reset, so a second dialog without
// a new setNextSaveFile returns nullopt, read as cancelled.
std::optional<Ui::SaveChoice> FakeUi::AskSaveFile(const std::string& caption,
                                                  const std::string& proposedName,
                                                  const std::vector<std::string>& filters) {
    checkStop();
    std::lock_guard lock(mutex_);
    saveDialogs_.push_back({caption, proposedName, filters});
    std::optional<SaveChoice> answer = std::move(nextSaveFile_);
    nextSaveFile_.reset();
    return answer;
}

void FakeUi::SetClipboardText(const std::string& text) {
    checkStop();
    std::lock_guard lock(mutex_);
    clipboard_.push_back(text);
}

void FakeUi::SetClipboardPicture(const Bytes& bytes) {
    checkStop();
    std::lock_guard lock(mutex_);
    clipboardPictures_.push_back(bytes);
}

void FakeUi::OpenInBrowser(const std::string& address) {
    checkStop();
    std::lock_guard lock(mutex_);
    opened_.push_back(address);
}

// Counts calls only; there is no event queue to process.
void FakeUi::ProcessPendingEvents() {
    checkStop();
    std::lock_guard lock(mutex_);
    ++pendingEventCalls_;
}

// Records the pause without checkStop. On a job thread, sleepFor does the waiting.
void FakeUi::PauseProcessingEvents(int milliseconds) {
    {
        std::lock_guard lock(mutex_);
        pauses_.push_back(milliseconds);
    }
    // Inline handlers do not really wait; workers do, so that stopping them can be tested.
    if (JobState* job = CurrentJob()) {
        job->sleepFor(milliseconds);
    }
}

// The routine runs on a JobRunner thread of kind Worker and receives this same FakeUi, so its
// calls share the state and the lock with the test thread.
WorkerHandle FakeUi::StartWorker(Routine routine) {
    checkStop();
    return workers_.start(JobState::Kind::Worker,
                          [this, routine = std::move(routine)](JobState&) { routine(*this); });
}

void FakeUi::EndWorker(WorkerHandle handle) {
    workers_.stop(handle);
}

// The name is only validated; every chart name writes to one shared chart_.
void FakeUi::ChartSet(const std::string& name, ChartNumber setting, double value) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name);
    chart_.set(setting, value);
}

void FakeUi::ChartSet(const std::string& name, ChartText setting, const std::string& text) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name);
    chart_.set(setting, text);
}

void FakeUi::BrowserLoad(const std::string& name, const std::string& address) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name);
    browserLoads_.push_back(address);
}

// The cookie is empty until at least one BrowserLoad has been recorded, whatever setBrowserCookie
// stored.
std::string FakeUi::BrowserCookie(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name);
    return browserLoads_.empty() ? std::string() : browserCookie_;
}

int FakeUi::browserCookieClears() const {
    std::lock_guard lock(mutex_);
    return browserCookieClears_;
}

// Empties the stored cookie and counts the clear for browserCookieClears.
void FakeUi::BrowserClearCookies(const std::string& name) {
    checkStop();
    std::lock_guard lock(mutex_);
    control(name);
    browserCookie_.clear();
    ++browserCookieClears_;
}

bool FakeUi::LocaleUses24Hour() {
    checkStop();
    std::lock_guard lock(mutex_);
    // Without a test override, this falls back to the free function, which reads the process
    // locale.
    return uses24Hour_ ? *uses24Hour_ : ::quillet::LocaleUses24Hour();
}

// Called from a worker, this only sets ended_; the other workers are stopped only when the call
// comes from outside any job.
void FakeUi::EndProgram() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    // Stopping from inside a worker would join itself; only flag the others then.
    if (!CurrentJob()) {
        workers_.stopAll();
    }
}

}  // namespace quillet
