// MainWindow, ImageBrowserWindow and RivalsWindow as built from their tables: every control
// checked against its table row (class, container, geometry, text, visibility, ticks), plus
// lists, combo, tab pages and menus, and the VIP pages' controls inside their pane, apart and
// wide enough for their texts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/qt/browser_box.h"
#include "ui/qt/curve_chart_view.h"
#include "ui/qt/list_view.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/window_builder.h"
#include "ui/window_table.h"

namespace quillet {
namespace {

// Built from data and size, so the view need not end in a null character; the bytes are read as
// UTF-8.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Maps each kind in the table to the widget class the builder must make; an edit box and a secret
// box are both QLineEdit and differ only in echo mode, Normal or Password.
bool hasKind(QWidget* w, ControlKind kind) {
    switch (kind) {
        case ControlKind::TabControl:
            return qobject_cast<QTabWidget*>(w) != nullptr;
        case ControlKind::Button:
            return qobject_cast<QPushButton*>(w) != nullptr;
        case ControlKind::EditBox:
        case ControlKind::SecretBox: {
            auto* edit = qobject_cast<QLineEdit*>(w);
            const auto echo =
                kind == ControlKind::SecretBox ? QLineEdit::Password : QLineEdit::Normal;
            return edit != nullptr && edit->echoMode() == echo;
        }
        case ControlKind::CheckBox:
            return qobject_cast<QCheckBox*>(w) != nullptr;
        case ControlKind::Label:
        case ControlKind::TransparentLabel:
            // Both label kinds are a QLabel; transparency is checked apart, through
            // autoFillBackground.
            return qobject_cast<QLabel*>(w) != nullptr;
        case ControlKind::GroupBox:
            return qobject_cast<QGroupBox*>(w) != nullptr;
        case ControlKind::PictureBox:
            return qobject_cast<PictureBox*>(w) != nullptr;
        case ControlKind::ListView:
            return qobject_cast<ListView*>(w) != nullptr;
        case ControlKind::ComboBox:
            return qobject_cast<QComboBox*>(w) != nullptr;
        case ControlKind::CurveChart:
            return qobject_cast<CurveChartView*>(w) != nullptr;
        case ControlKind::WebBrowser:
            return qobject_cast<BrowserBox*>(w) != nullptr;
    }
    // Reached only for a value outside the listed kinds.
    return false;
}

// The text a control shows, by kind.
QString shownText(QWidget* w) {
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        // A check box is read through CheckBoxCaption, not through its button text; widgets of any
        // class not listed give an empty string.
        return CheckBoxCaption(box);
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        return b->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    return QString();
}

// Runs once for each window table; each test builds a new window, shows it and waits until it is
// exposed, so geometry is read after showing, and the unique_ptr deletes it after the test.
class WindowFromTable : public ::testing::TestWithParam<const WindowDef*> {
protected:
    void SetUp() override {
        def = GetParam();
        window.reset(buildWindow(*def));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The widget a control's container names: a tab page, a box, or the client area.
    QWidget* containerOf(const ControlDef& c) {
        if (c.container.empty()) {
            // An empty container means the window's central widget.
            return window->centralWidget();
        }
        QWidget* box = window->findChild<QWidget*>(qs(c.container));
        if (auto* tab = qobject_cast<QTabWidget*>(box)) {
            // For a tab control the page index picks the page; QTabWidget::widget gives nullptr
            // for an index out of range, which the test then rejects.
            return tab->widget(c.page);
        }
        // A container that is no tab control is the named widget itself, or nullptr if no widget
        // has that name.
        return box;
    }

    const WindowDef* def = nullptr;
    std::unique_ptr<QMainWindow> window;
};

TEST_P(WindowFromTable, WindowHasItsNameTitleAndOuterGeometry) {
    EXPECT_EQ(window->objectName(), qs(def->name));
    EXPECT_EQ(window->windowTitle(), qs(def->title));
    // Offscreen there is no frame: the outer geometry is the client geometry.
    EXPECT_EQ(window->frameGeometry(), QRect(def->x, def->y, def->width, def->height));
}

TEST_P(WindowFromTable, EveryControlMatchesItsRow) {
    for (const ControlDef& c : def->controls) {
        SCOPED_TRACE(qPrintable(qs(c.name)));
        const QList<QWidget*> found = window->findChildren<QWidget*>(qs(c.name));
        // Exactly one widget anywhere in the window may carry the control's name, so names in a
        // table must be unique.
        ASSERT_EQ(found.size(), 1);
        QWidget* w = found.first();
        EXPECT_TRUE(hasKind(w, c.kind));
        QWidget* container = containerOf(c);
        ASSERT_NE(container, nullptr);
        // The control must be a direct child of its container, not only somewhere below it.
        EXPECT_EQ(w->parentWidget(), container);
        EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.width, c.height));
        EXPECT_EQ(w->isHidden(), !c.visible);
        // Tab controls and combo boxes have their texts in entries, checked in separate tests, so
        // their shown text is not compared.
        if (c.kind != ControlKind::TabControl && c.kind != ControlKind::ComboBox) {
            EXPECT_EQ(shownText(w), qs(c.text));
        }
        if (c.kind == ControlKind::TransparentLabel) {
            EXPECT_FALSE(w->autoFillBackground());
        }
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            EXPECT_EQ(box->isChecked(), c.checked);
        } else {
            // A table row that is no check box must not be marked as ticked.
            EXPECT_FALSE(c.checked);  // only check boxes are ticked
        }
    }
}

TEST_P(WindowFromTable, ListsHaveTheirColumnsFirstLeftOthersCentred) {
    for (const ControlDef& c : def->controls) {
        if (c.kind != ControlKind::ListView) {
            continue;
        }
        SCOPED_TRACE(qPrintable(qs(c.name)));
        auto* list = window->findChild<ListView*>(qs(c.name));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->rootIsDecorated());
        EXPECT_EQ(list->topLevelItemCount(), 0);
        ASSERT_EQ(list->columnCount(), static_cast<int>(c.columns.size()));
        // One row is added so that the alignment of the cells can be checked along with the
        // header.
        const int row = list->addRow(-1, "x");
        for (int i = 0; i < list->columnCount(); ++i) {
            EXPECT_EQ(list->headerItem()->text(i), qs(c.columns[i].title));
            EXPECT_EQ(list->columnWidth(i), c.columns[i].width);
            const Qt::Alignment horizontal = i == 0 ? Qt::AlignLeft : Qt::AlignHCenter;
            // Only the horizontal bits are compared: column 0 is left-aligned, every other column
            // centred, whatever the vertical alignment.
            EXPECT_EQ(list->headerItem()->textAlignment(i) & Qt::AlignHorizontal_Mask, horizontal);
            EXPECT_EQ(list->topLevelItem(row)->textAlignment(i) & Qt::AlignHorizontal_Mask,
                      horizontal);
        }
    }
}

TEST_P(WindowFromTable, NoMenuBarShows) {
    // No menu bar is set on the window, and any QMenuBar among its children must stay hidden,
    // though every table menu can still be found.
    EXPECT_EQ(window->menuWidget(), nullptr);
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        EXPECT_FALSE(bar->isVisible());
    }
    for (const MenuDef& m : def->menus) {
        QMenu* menu = findMenu(window.get(), qs(m.caption));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->isVisible());
    }
}

// Each instantiation is named after the window table's own name.
INSTANTIATE_TEST_SUITE_P(Windows, WindowFromTable,
                         ::testing::Values(&mainWindowDef(), &imageBrowserWindowDef(),
                                           &rivalsWindowDef()),
                         [](const auto& info) { return std::string(info.param->name); });

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.reset(buildWindow(mainWindowDef()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The outer tab control holds the main window's pages; each test starts from a new window
        // with it found.
        tabs = window->findChild<QTabWidget*>("高级选择夹1");
        ASSERT_NE(tabs, nullptr);
    }

    QWidget* control(const char* name) { return window->findChild<QWidget*>(name); }

    std::unique_ptr<QMainWindow> window;
    QTabWidget* tabs = nullptr;
};

TEST_F(MainWindowTest, TenPagesInOrderFirstCurrent) {
    const ControlDef* def = mainWindowDef().find("高级选择夹1");
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(tabs->count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(tabs->tabText(i), qs(def->entries[i]));
        // Pages are named after the tab control and their index, e.g. the fourth page is 高级选择夹1/3.
        EXPECT_EQ(tabs->widget(i)->objectName(), QStringLiteral("高级选择夹1/%1").arg(i));
    }
    EXPECT_EQ(tabs->tabText(9), "VIP功能");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The VIP page holds one tab control of its own, for what goes beyond the nine pages.
    const QObjectList vip = tabs->widget(9)->children();
    ASSERT_EQ(vip.size(), 1);
    auto* inner = qobject_cast<QTabWidget*>(vip.front());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->objectName(), "VIP选择夹");
    ASSERT_EQ(inner->count(), 3);
    EXPECT_EQ(inner->tabText(0), "排名跟踪");
    EXPECT_EQ(inner->tabText(1), "账号与网络");
    EXPECT_EQ(inner->tabText(2), "排名提醒");
}

TEST_F(MainWindowTest, PagesShareTheTabControlsOriginAfterLayout) {
    // A control at page (x, y) sits at (x, y) from the tab control's corner, tab strip included.
    for (int i : {0, 8}) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        // A page starts at the tab control's corner and has its full size, so table coordinates on
        // a page count from that corner, over the tab strip.
        EXPECT_EQ(tabs->widget(i)->mapTo(tabs, QPoint(0, 0)), QPoint(0, 0));
        EXPECT_EQ(tabs->widget(i)->size(), tabs->size());
    }
    // The tab strip still takes the clicks on the tabs.
    QTabBar* bar = tabs->tabBar();
    // A click at the centre of the fourth tab must still switch pages, although the page covers
    // the strip.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    EXPECT_EQ(tabs->currentIndex(), 3);
}

TEST_F(MainWindowTest, ComboHasItsEntriesAndNoneChosen) {
    auto* combo = qobject_cast<QComboBox*>(control("组合框周期"));
    ASSERT_NE(combo, nullptr);
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) {
        entries << combo->itemText(i);
    }
    EXPECT_EQ(entries, QStringList({"一周", "二周", "三周", "四周"}));
    // An index of -1 means no entry is chosen at start.
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(MainWindowTest, HiddenMenusHoldTheirItems) {
    for (const MenuDef& m : mainWindowDef().menus) {
        QMenu* menu = findMenu(window.get(), qs(m.caption));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), qs(m.caption));
        EXPECT_EQ(menu->title(), qs(m.caption));
        ASSERT_EQ(menu->actions().size(), static_cast<qsizetype>(m.items.size()));
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            const std::string_view item = m.items[i];
            // Each menu holds its own item, in the table's order, even where menus share a
            // caption.
            QAction* action = menu->actions().value(static_cast<qsizetype>(i));
            ASSERT_NE(action, nullptr);
            // findMenuItems gives every action with that text, which must include this menu's own
            // action.
            EXPECT_TRUE(findMenuItems(window.get(), qs(item)).contains(action));
            EXPECT_EQ(action->text(), qs(item));
            EXPECT_TRUE(action->isVisible());
            EXPECT_TRUE(action->isEnabled());
            EXPECT_FALSE(action->isChecked());
        }
    }
    // Captions and items absent from the tables find nothing.
    EXPECT_EQ(findMenu(window.get(), "打开商品"), nullptr);
    EXPECT_EQ(findMenuItem(window.get(), "手机综合查询"), nullptr);
}

TEST_F(MainWindowTest, FilledListsAndDayNamesAreOnTopOfWhatOverlapsThem) {
    // The unused keyword list and the two group frames overlap the lists the handlers fill.
    struct Case {
        int page;
        const char* name;
    };
    for (const Case& c : {Case{2, "超级列表框关键词1"}, Case{2, "超级列表框1"},
                          Case{8, "透明标签14"}, Case{8, "bjk4_z7"}}) {
        SCOPED_TRACE(c.name);
        tabs->setCurrentIndex(c.page);
        QWidget* w = control(c.name);
        // The control is shown even where its row hides it, so that its place can be tested.
        w->show();
        QApplication::processEvents();
        QWidget* page = tabs->widget(c.page);
        // The widget under the control's centre must be the control or one of its children, i.e.
        // nothing overlapping it is stacked above it.
        QWidget* hit = page->childAt(w->mapTo(page, w->rect().center()));
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << qPrintable(hit->objectName());
    }
}

// Each VIP page's controls lie inside the pane below the tab strip, each inside its group below
// the group's title, none over another beside it, each wide enough for its text.
TEST_F(MainWindowTest, VipPagesHoldTheirControlsApartAndInFull) {
    tabs->setCurrentIndex(9);
    auto* vip = window->findChild<QTabWidget*>("VIP选择夹");
    ASSERT_NE(vip, nullptr);
    // The pane is the inner tab control's area below its tab strip, with a 2-pixel margin on each
    // side.
    const QRect pane = vip->rect().adjusted(2, vip->tabBar()->height() + 2, -2, -2);
    for (int page = 0; page < vip->count(); ++page) {
        SCOPED_TRACE(page);
        vip->setCurrentIndex(page);
        QApplication::processEvents();
        // The page's controls by container: the page itself ("") or a group on it.
        std::map<std::string, std::vector<const ControlDef*>> byContainer;
        for (const ControlDef& c : mainWindowDef().controls) {
            if (c.container == "VIP选择夹" && c.page == page) {
                byContainer[""].push_back(&c);
            }
        }
        // Each control on the page is taken as a possible group and collects the controls naming
        // it as container; a copy is walked so that additions to the map cannot disturb the range,
        // and controls that are no group add nothing.
        for (const ControlDef* group : std::vector(byContainer[""])) {
            for (const ControlDef& c : mainWindowDef().controls) {
                if (c.container == group->name) {
                    byContainer[std::string(group->name)].push_back(&c);
                }
            }
        }
        ASSERT_FALSE(byContainer[""].empty());
        for (const auto& [container, controls] : byContainer) {
            for (std::size_t i = 0; i < controls.size(); ++i) {
                const ControlDef& c = *controls[i];
                SCOPED_TRACE(qPrintable(qs(c.name)));
                QWidget* w = control(std::string(c.name).c_str());
                ASSERT_NE(w, nullptr);
                // The control's rectangle, mapped to the inner tab control's coordinates, must lie
                // within the pane.
                EXPECT_TRUE(pane.contains(QRect(w->mapTo(vip, QPoint(0, 0)), w->size())));
                if (!container.empty()) {
                    QWidget* group = w->parentWidget();
                    const QRect inside =
                        group->rect().adjusted(2, group->fontMetrics().height(), -2, -2);
                    EXPECT_TRUE(inside.contains(w->geometry()));
                }
                // Each pair of controls in the same container is compared once, against the
                // other's table geometry, and must not overlap.
                for (std::size_t j = i + 1; j < controls.size(); ++j) {
                    const QRect other(controls[j]->x, controls[j]->y, controls[j]->width,
                                      controls[j]->height);
                    EXPECT_FALSE(w->geometry().intersects(other))
                        << qPrintable(qs(controls[j]->name));
                }
                if (auto* label = qobject_cast<QLabel*>(w)) {
                    // A label's text must fit the width of its contents rectangle; a button, check
                    // boxes included, must be at least as wide as its size hint.
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                              label->contentsRect().width());
                } else if (qobject_cast<QAbstractButton*>(w) != nullptr) {
                    EXPECT_LE(w->sizeHint().width(), w->width());
                }
            }
        }
    }
}

TEST_F(MainWindowTest, BuildingTheWindowLoadsNoWebEngine) {
    // /proc/self/maps lists the libraries mapped into this process, so the test reads it on Linux
    // only.
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6WebEngine"));
    auto* browser = qobject_cast<BrowserBox*>(control("超文本浏览框1"));
    ASSERT_NE(browser, nullptr);
    // The fixture has already built and shown the window, so neither the library nor the browser
    // box's engine may exist yet.
    EXPECT_FALSE(browser->engineCreated());
}

}  // namespace
}  // namespace quillet
