// One set of service cases run against both implementations of the UI services: FakeUi, which
// the handler tests trust, and the Qt binding on the real window. A case that passes on one and
// fails on the other is a drift between them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "qt_pump.h"
#include "ui/event_table.h"
#include "ui/qt/qt_ui.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"
#include "ui/window_table.h"

namespace quillet {
namespace {

// What the cases compare of a message box: its text and caption only. Records from both drivers
// reduce to this one type and compare with the defaulted ==.
struct Shown {
    std::string text;
    std::string caption;
    bool operator==(const Shown&) const = default;
};
// What the cases compare of a popped-up menu: the menu's caption and the captions of the items
// that were visible when it appeared, in menu order.
struct Popped {
    std::string menu;
    std::vector<std::string> items;
    bool operator==(const Popped&) const = default;
};

// Runs routines inline on FakeUi, as the handler tests do.
class FakeDriver {
public:
    // The routine runs on the calling thread against ui_, so all of its effects are in place when
    // run returns.
    void run(const Routine& routine) { routine(ui_); }
    // Handlers go into events_, the table that ui_ was built over, which is where a FakeUi click
    // looks them up.
    void bind(const std::string& control, Event event, Routine routine) {
        events_.bind(control, event, std::move(routine));
    }
    // A click as the user makes it; its handler has run when this returns.
    void click(const std::string& control) { ui_.click(control); }
    // Both of these read the fake's own record of the control; no widget stands behind them.
    bool visible(const std::string& control) { return ui_.visible(control); }
    bool enabled(const std::string& control) { return ui_.enabled(control); }
    // Copies out only the text and caption of each message the fake recorded, in the order the
    // messages were shown.
    std::vector<Shown> messages() {
        std::vector<Shown> shown;
        for (const auto& m : ui_.messages()) {
            shown.push_back({m.text, m.caption});
        }
        return shown;
    }
    // Each fake popup record becomes a Popped made of its menu name and the items that were
    // visible at that moment.
    std::vector<Popped> popups() {
        std::vector<Popped> popped;
        for (const auto& p : ui_.popups()) {
            popped.push_back({p.menu, p.visibleItems});
        }
        return popped;
    }

private:
    // Declared before ui_ so that the table is constructed before ui_ is built with its address;
    // swapping the two would hand FakeUi a table that is not yet built.
    EventTable events_;
    FakeUi ui_{&events_};
};

// Runs routines as jobs on the real window, as the program does; message boxes are answered
// and menus dismissed as they appear, and both are recorded.
class QtDriver {
public:
    // host_ is built over events_ and window_ comes from host_, so the member order events_,
    // host_, window_ must stay. The 5 ms timer runs answer() on the window thread whenever the
    // loop is pumped. That is how message boxes and menus opened by a job get recorded and closed
    // without a user.
    QtDriver() : host_(events_), window_(host_.createMainWindow()) {
        QObject::connect(&watch_, &QTimer::timeout, [this] { answer(); });
        watch_.start(5);
    }
    // The host is shut down explicitly before any member, the timer included, is destroyed.
    ~QtDriver() { host_.shutdown(); }

    void bind(const std::string& control, Event event, Routine routine) {
        events_.bind(control, event, std::move(routine));
    }
    // A click on the widget; returns once the handler it raised has returned.
    void click(const std::string& control) {
        // A press made before the host has started is dropped rather than queued (see the window
        // host tests), so the click first waits for start.
        ASSERT_TRUE(pumpUntil([&] { return host_.started(); }));
        // The control must be a button; any other widget kind fails the case and reports the
        // control's name.
        auto* button = qobject_cast<QAbstractButton*>(host_.widget(control));
        ASSERT_NE(button, nullptr) << control;
        button->click();
        // Pumping until the handler is no longer running lets its queued calls reach the window,
        // so its effects are visible when click returns.
        ASSERT_TRUE(pumpUntil([&] { return !host_.handlerRunning(control, Event::Clicked); }));
    }

    // The routine runs as a Handler job with a QtUi over that job, so its calls travel the same
    // way a handler's calls do. run pumps the loop until the finish callback sets done. This also
    // keeps routine and done, which are captured by reference, alive while the job uses them.
    void run(const Routine& routine) {
        std::atomic<bool> done{false};
        host_.jobs().start(
            JobState::Kind::Handler,
            [this, &routine](JobState& job) {
                QtUi ui(host_, job);
                routine(ui);
            },
            [&done] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    }
    // Uses isHidden rather than isVisible: isVisible is false for any widget whose window is not
    // shown, while isHidden reads the control's own flag. A missing widget fails the case and
    // reads as hidden.
    bool visible(const std::string& control) {
        QWidget* w = host_.widget(control);
        EXPECT_NE(w, nullptr) << control;
        return w && !w->isHidden();
    }
    // A missing widget fails the case and reads as disabled; isEnabled is also false when a parent
    // widget is disabled.
    bool enabled(const std::string& control) {
        QWidget* w = host_.widget(control);
        EXPECT_NE(w, nullptr) << control;
        return w && w->isEnabled();
    }
    std::vector<Shown> messages() const { return messages_; }
    std::vector<Popped> popups() const { return popups_; }

private:
    // Each tick first records every visible message box and answers it by clicking Ok. It then
    // checks each menu of the window table: a menu that is showing is recorded with its visible
    // actions, in menu order, and then hidden. The timer fires only while the loop is pumped, so
    // popups are caught inside the pumpUntil calls of run and click.
    void answer() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                messages_.push_back({box->text().toStdString(), box->windowTitle().toStdString()});
                box->button(QMessageBox::Ok)->click();
            }
        }
        // The record takes the menu's caption from the table, and the same caption locates the
        // QMenu under window_.
        for (const MenuDef& def : mainWindowDef().menus) {
            QMenu* menu = findMenu(
                window_, QString::fromUtf8(def.caption.data(), qsizetype(def.caption.size())));
            if (menu && menu->isVisible()) {
                Popped popped{std::string(def.caption), {}};
                for (QAction* action : menu->actions()) {
                    if (action->isVisible()) {
                        popped.items.push_back(action->text().toStdString());
                    }
                }
                popups_.push_back(std::move(popped));
                menu->hide();
            }
        }
    }

    // Member order matters here: host_ is built over events_, and window_ is taken from host_.
    EventTable events_;
    WindowHost host_;
    QMainWindow* window_;
    QTimer watch_;
    std::vector<Shown> messages_;
    std::vector<Popped> popups_;
};

// Each test gets a fresh driver, so text, rows and visibility set by one case never reach the
// next.
template <class Driver>
class ServiceCases : public ::testing::Test {
protected:
    Driver driver;
};
using Drivers = ::testing::Types<FakeDriver, QtDriver>;
// Gives the typed tests readable suffixes, FakeUi or Qt, instead of the type's index. The int
// argument is that index and is not used.
class DriverNames {
public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, FakeDriver> ? "FakeUi" : "Qt";
    }
};
TYPED_TEST_SUITE(ServiceCases, Drivers, DriverNames);

// Reads the text each control starts with, writes the same text to every one, and reads it back,
// all within one routine.
TYPED_TEST(ServiceCases, TextsStartFromTheTableAndReadBackAsWritten) {
    // Markup and characters outside GBK stay as they are: shown text is plain text.
    const std::string text = "<b>粗</b> & 😀";
    const std::vector<std::string> controls{
        "编辑框_关键词",   "透明标签1",       "进度",      "获取", "分组框3",
        "选择框_桌面通知", "编辑框_邮箱密码", "MainWindow"};
    std::vector<std::string> initial, after;
    this->driver.run([&](Ui& ui) {
        for (const auto& c : controls) {
            initial.push_back(ui.GetControlText(c));
            ui.SetControlText(c, text);
            after.push_back(ui.GetControlText(c));
        }
    });
    // The expected initial texts follow controls in order. For example, 透明标签1, the second entry,
    // starts as 输入查询关键词：, while the first, third and seventh entries start empty.
    EXPECT_EQ(initial,
              (std::vector<std::string>{"", "输入查询关键词：", "", "综合排名搜索", "热搜词",
                                        "桌面通知", "", "Velmara淘宝Quillet综合信息查询系统V1.0"}));
    EXPECT_EQ(after, std::vector<std::string>(controls.size(), text));
}

// bjk1_z1 and 超文本浏览框1 start hidden and 获取 starts shown, as the table sets them; each
// SetControlVisible call then overrides that state.
TYPED_TEST(ServiceCases, VisibilityStartsFromTheTableAndFollowsTheCalls) {
    EXPECT_FALSE(this->driver.visible("bjk1_z1"));
    EXPECT_FALSE(this->driver.visible("超文本浏览框1"));
    EXPECT_TRUE(this->driver.visible("获取"));
    this->driver.run([](Ui& ui) {
        ui.SetControlVisible("bjk1_z1", true);
        ui.SetControlVisible("获取", false);
    });
    EXPECT_TRUE(this->driver.visible("bjk1_z1"));
    EXPECT_FALSE(this->driver.visible("获取"));
}

// Disabling and then re-enabling 获取 within one routine leaves it enabled: the last call wins.
TYPED_TEST(ServiceCases, ControlsStartEnabledAndFollowTheCalls) {
    EXPECT_TRUE(this->driver.enabled("按钮_退出登录"));
    this->driver.run([](Ui& ui) {
        ui.SetControlEnabled("按钮_退出登录", false);
        ui.SetControlEnabled("获取", false);
        ui.SetControlEnabled("获取", true);
    });
    EXPECT_FALSE(this->driver.enabled("按钮_退出登录"));
    EXPECT_TRUE(this->driver.enabled("获取"));
}

TYPED_TEST(ServiceCases, CheckBoxesStartTickedAndFollowTheCallsAndTheClicks) {
    // A click ticks or clears the box before its handler runs; a call raises no event.
    std::vector<bool> seenByHandler;
    this->driver.bind("选择框_消失提醒", Event::Clicked, [&](Ui& ui) {
        seenByHandler.push_back(ui.GetControlChecked("选择框_消失提醒"));
    });
    std::vector<bool> seen;
    // Starts from the table's ticked state: 下降提醒 reads true, then false after the call. 消失提醒 is
    // cleared and ticked again by calls alone, which raise no Clicked event.
    this->driver.run([&](Ui& ui) {
        seen.push_back(ui.GetControlChecked("选择框_下降提醒"));
        ui.SetControlChecked("选择框_下降提醒", false);
        seen.push_back(ui.GetControlChecked("选择框_下降提醒"));
        ui.SetControlChecked("选择框_消失提醒", false);
        ui.SetControlChecked("选择框_消失提醒", true);
        seen.push_back(ui.GetControlChecked("选择框_消失提醒"));
    });
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(seenByHandler.empty());
    // 消失提醒 is ticked at this point, so the first click clears it and the second ticks it; the
    // handler therefore sees false, then true.
    this->driver.click("选择框_消失提醒");
    this->driver.click("选择框_消失提醒");
    EXPECT_EQ(seenByHandler, (std::vector<bool>{false, true}));
}

// Traces the rows through one routine. b is appended at row 0 and a is inserted above it at 0. The
// add at index 7, past the two rows, lands at row 2 with no text, giving a, b and an empty row.
TYPED_TEST(ServiceCases, ListRowsCellsAndTheSelection) {
    const std::string list = "超级列表框_排名";  // ten columns
    struct Seen {
        // Value-initialised with {}, so any field left unset reads 0 and cells reads empty.
        int noSelection, firstRow, inserted, pastTheEnd, afterSelect, afterInsertAbove,
            afterUnselect, afterClear;
        std::vector<std::string> cells;
    } seen{};
    this->driver.run([&](Ui& ui) {
        seen.noSelection = ui.ListSelectedRow(list);
        seen.firstRow = ui.ListAddRow(list, std::nullopt, std::string("b"));
        seen.inserted = ui.ListAddRow(list, 0, std::string("a"));
        seen.pastTheEnd = ui.ListAddRow(list, 7, std::nullopt);
        // Column 9 is the last of ten columns; column 10 and row 3 are out of range, and those
        // writes change nothing.
        ui.ListSetCell(list, 1, 9, "last column");
        ui.ListSetCell(list, 1, 10, "no such column");
        ui.ListSetCell(list, 3, 1, "no such row");
        ui.ListSelectRow(list, 1);
        seen.afterSelect = ui.ListSelectedRow(list);
        // The rows become top, a, b and the empty row, so the selection on b follows it from row 1
        // to row 2.
        ui.ListAddRow(list, 0, std::string("top"));  // the selected row moves down with it
        seen.afterInsertAbove = ui.ListSelectedRow(list);
        ui.ListSelectRow(list, -1);  // no row to select: the selection stays
        seen.afterUnselect = ui.ListSelectedRow(list);
        ui.ListEnsureVisible(list, 3);
        // Expected cells: top, a, b, b's last column, the empty row's first cell, then an empty
        // string for each out-of-range column or row (10, -1, 4).
        seen.cells = {ui.ListGetCell(list, 0, 0),  ui.ListGetCell(list, 1, 0),
                      ui.ListGetCell(list, 2, 0),  ui.ListGetCell(list, 2, 9),
                      ui.ListGetCell(list, 3, 0),  ui.ListGetCell(list, 2, 10),
                      ui.ListGetCell(list, -1, 0), ui.ListGetCell(list, 4, 0)};
        // Clearing removes the rows and the selection, so the selected row reads -1 and row 0
        // reads empty.
        ui.ListClear(list);
        seen.afterClear = ui.ListSelectedRow(list);
        seen.cells.push_back(ui.ListGetCell(list, 0, 0));
    });
    EXPECT_EQ(seen.noSelection, -1);
    EXPECT_EQ(seen.firstRow, 0);
    EXPECT_EQ(seen.inserted, 0);
    EXPECT_EQ(seen.pastTheEnd, 2);
    EXPECT_EQ(seen.afterSelect, 1);
    EXPECT_EQ(seen.afterInsertAbove, 2);
    EXPECT_EQ(seen.afterUnselect, 2);
    EXPECT_EQ(seen.afterClear, -1);
    EXPECT_EQ(seen.cells,
              (std::vector<std::string>{"top", "a", "b", "last column", "", "", "", "", ""}));
}

TYPED_TEST(ServiceCases, PicturesAndTheComboReadBack) {
    Bytes junk, cleared;
    int combo = 0;
    this->driver.run([&](Ui& ui) {
        // The length 15 keeps the embedded NUL and the ! after it; without the length, the string
        // would end at the NUL after 13 bytes.
        ui.SetPictureBytes("图片框1", std::string("not a picture\0!", 15));
        junk = ui.GetPictureBytes("图片框1");
        // Writing empty bytes clears the picture, and reading it back gives an empty string.
        ui.SetPictureBytes("图片框1", "");
        cleared = ui.GetPictureBytes("图片框1");
        combo = ui.ComboSelectedIndex("组合框周期");
    });
    EXPECT_EQ(junk, std::string("not a picture\0!", 15));  // kept though it does not decode
    EXPECT_EQ(cleared, "");
    EXPECT_EQ(combo, -1);  // no period is chosen when the window opens
}

// Item visibility persists between popups. The first popup lacks 复制标签; the second has it back but
// lacks 复制关键词; the 复制评价 menu is unaffected by either change.
TYPED_TEST(ServiceCases, MenusPopUpWithTheirVisibleItemsOnly) {
    this->driver.run([](Ui& ui) {
        ui.SetMenuItemVisible("复制标签", false);
        ui.PopUpMenu("关键词联想");
        ui.SetMenuItemVisible("复制标签", true);
        ui.SetMenuItemVisible("复制关键词", false);
        ui.PopUpMenu("关键词联想");
        ui.PopUpMenu("复制评价");
    });
    EXPECT_EQ(this->driver.popups(),
              (std::vector<Popped>{{"关键词联想", {"复制关键词", "导出表格…"}},
                                   {"关键词联想", {"复制标签", "导出表格…"}},
                                   {"复制评价", {"评价复制", "导出表格…"}}}));
}

// The one-argument ShowMessage gets the caption 信息：, while the three-argument form keeps the
// caption it is given.
TYPED_TEST(ServiceCases, MessagesKeepTheirTextAndCaption) {
    this->driver.run([](Ui& ui) {
        ui.ShowMessage("已经复制！");
        ui.ShowMessage("没有输入关键词！", 0, "友情提示");
    });
    EXPECT_EQ(this->driver.messages(),
              (std::vector<Shown>{{"已经复制！", "信息："}, {"没有输入关键词！", "友情提示"}}));
}

}  // namespace
}  // namespace quillet
