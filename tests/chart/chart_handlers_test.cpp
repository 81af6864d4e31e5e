/*
 * Drives the rank-chart handlers through FakeUi and checks what the fake chart model holds after a
 * period is chosen in 组合框周期, ranks are typed into the GridBox grid and 按钮2 is pressed. FakeUi
 * keeps the address of events, and events is declared before ui, so it is built first and
 * destroyed last. Each test gets a fresh fixture, so no chart state carries over between tests.
 * ShowRankCurve feeds ranks from outside the grid; it must reselect the period, refill every box
 * and turn 高级选择夹1 to another page.
 */
#include "chart/handlers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "chart/rank_grid.h"
#include "fake_ui.h"

namespace quillet {
namespace {

class RankChart : public ::testing::Test {
protected:
    // Binding runs in the constructor body, after ui exists, so every test starts with the chart
    // handlers already in the table.
    RankChart() : ui(&events) { BindChartHandlers(events); }
    // ranks[0] goes to day 1, hence the index day - 1: day 7 takes ranks[6].
    void fillWeek(int week, const std::array<std::string, 7>& ranks) {
        for (int day = 1; day <= 7; ++day) {
            ui.type(GridBox(week, day), ranks[static_cast<size_t>(day - 1)]);
        }
    }
    EventTable events;
    FakeUi ui;
};

// A press on 按钮2 before any period is chosen must leave the default model: one series named 周期图
// with one point whose value equals a default-constructed ChartModel's.
TEST_F(RankChart, WithNoPeriodChosenDrawingChangesNothing) {
    ui.click("按钮2");
    ChartModel chart = ui.chart();
    ChartModel initial;
    EXPECT_EQ(chart.seriesCount(), 1);
    EXPECT_EQ(chart.seriesName(0), "周期图");
    EXPECT_EQ(chart.pointCount(), 1);
    EXPECT_EQ(chart.value(0, 0), initial.value(0, 0));
}

// The grid starts fully hidden, and typed text must not survive a change of period, even in weeks
// that stay hidden.
TEST_F(RankChart, ChoosingAPeriodEmptiesAllBoxesAndShowsItsWeeks) {
    for (int week = 1; week <= 4; ++week) {
        for (int day = 1; day <= 7; ++day) {
            EXPECT_FALSE(ui.visible(GridBox(week, day)));
        }
    }
    fillWeek(1, {"1", "2", "3", "4", "5", "6", "7"});
    fillWeek(4, {"9", "9", "9", "9", "9", "9", "9"});
    // A choice shows weeks 1 to choice + 1: choice 1 shows two weeks, 3 shows all four, 0 only
    // week one. Every box, shown or hidden, is emptied each time.
    for (int choice : {1, 3, 0}) {
        ui.chooseComboEntry("组合框周期", choice);
        for (int week = 1; week <= 4; ++week) {
            for (int day = 1; day <= 7; ++day) {
                EXPECT_EQ(ui.GetControlText(GridBox(week, day)), "");
                EXPECT_EQ(ui.visible(GridBox(week, day)), week <= choice + 1)
                    << "choice " << choice << " week " << week;
            }
        }
    }
}

// With every box empty, each of the 14 points is 0, while the axis keeps its fixed maximum of 200
// and 10 divisions.
TEST_F(RankChart, TwoEmptyWeeksDrawTwoSeriesAtZero) {
    ui.chooseComboEntry("组合框周期", 1);
    ui.click("按钮2");
    ChartModel chart = ui.chart();
    ASSERT_EQ(chart.seriesCount(), 2);
    EXPECT_EQ(chart.seriesName(0), "第一周图");
    EXPECT_EQ(chart.seriesColour(0), 255u);
    EXPECT_EQ(chart.seriesName(1), "第二周图");
    EXPECT_EQ(chart.seriesColour(1), 65280u);
    EXPECT_EQ(chart.pointCount(), 7);
    EXPECT_EQ(chart.pointLabels(),
              (std::vector<std::string>{"周一", "周二", "周三", "周四", "周五", "周六", "周天"}));
    for (int series = 0; series < 2; ++series) {
        for (int point = 0; point < 7; ++point) {
            EXPECT_EQ(chart.value(series, point), 0.0);
        }
    }
    EXPECT_EQ(chart.valueMax(), 200);
    EXPECT_EQ(chart.divisions(), 10);
    EXPECT_EQ(chart.xAxisTitle(), "星期");
    EXPECT_EQ(chart.title(), "产品排名曲线图");  // kept as the window defines it
    EXPECT_EQ(chart.yAxisTitle(), "名");
}

TEST_F(RankChart, EachBoxFeedsItsOwnPointAsTheLeadingInteger) {
    ui.chooseComboEntry("组合框周期", 3);
    // Each box is read by its leading integer: "3.7" gives 3, the full-width "１２" gives 12, " 8"
    // gives 8 and "+4" gives 4. "abc" and "－5" both chart as 0, and 250 is stored as is, above the
    // axis maximum of 200.
    fillWeek(1, {"3.7", "－5", "１２", " 8", "abc", "250", "+4"});
    fillWeek(4, {"41", "42", "43", "44", "45", "46", "47"});
    ui.click("按钮2");
    ChartModel chart = ui.chart();
    ASSERT_EQ(chart.seriesCount(), 4);
    double week1[] = {3, 0, 12, 8, 0, 250, 4};
    for (int point = 0; point < 7; ++point) {
        EXPECT_EQ(chart.value(0, point), week1[point]) << point;
        EXPECT_EQ(chart.value(3, point), 41 + point);
    }
    EXPECT_EQ(chart.seriesName(2), "第三周图");
    EXPECT_EQ(chart.seriesColour(2), 16711824u);
    EXPECT_EQ(chart.seriesName(3), "第四周图");
    EXPECT_EQ(chart.seriesColour(3), 16711680u);

    // One week after four leaves a single series.
    ui.chooseComboEntry("组合框周期", 0);
    ui.click("按钮2");
    EXPECT_EQ(ui.chart().seriesCount(), 1);
    EXPECT_EQ(ui.chart().seriesName(0), "第一周图");
}

// Ranks from elsewhere replace every box, a week of two typed by hand included, and are drawn
// on the chart's own page under the given title.
TEST_F(RankChart, ARankCurveFromElsewhereFillsFourWeeksAndShowsThePage) {
    ui.chooseComboEntry("组合框周期", 0);
    fillWeek(1, {"9", "9", "9", "9", "9", "9", "9"});
    // GridRanks{} leaves every entry empty, so only three boxes get a number; the others must show
    // "" and chart as 0, as day 2 of week one does.
    GridRanks ranks{};
    ranks[0][0] = 30;
    ranks[2][6] = 150;
    ranks[3][2] = 12;
    // The hand-typed week is overwritten, and the period is forced to index 3, so all 28 boxes
    // become visible.
    ShowRankCurve(ui, ranks, "产品排名曲线图（裙 · 1 · 综合）");
    EXPECT_EQ(ui.ComboSelectedIndex("组合框周期"), 3);
    for (int week = 1; week <= 4; ++week) {
        for (int day = 1; day <= 7; ++day) {
            const auto& rank = ranks[week - 1][day - 1];
            EXPECT_EQ(ui.GetControlText(GridBox(week, day)),
                      rank ? std::to_string(*rank) : std::string())
                << week << "/" << day;
            EXPECT_TRUE(ui.visible(GridBox(week, day)));
        }
    }
    const ChartModel chart = ui.chart();
    ASSERT_EQ(chart.seriesCount(), 4);
    EXPECT_EQ(chart.value(0, 0), 30);
    EXPECT_EQ(chart.value(0, 1), 0);
    EXPECT_EQ(chart.value(2, 6), 150);
    EXPECT_EQ(chart.value(3, 2), 12);
    EXPECT_EQ(chart.title(), "产品排名曲线图（裙 · 1 · 综合）");
    EXPECT_EQ(ui.currentTabPage("高级选择夹1"), 8);
}

// 按钮3 must raise exactly one message box and nothing else.
TEST_F(RankChart, CloudAnalysisOnlyAnnouncesALaterVersion) {
    ui.click("按钮3");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "下个版本更新");
    EXPECT_EQ(ui.messages()[0].caption, "信息：");
}

}  // namespace
}  // namespace quillet
