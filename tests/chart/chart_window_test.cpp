// The rank grid tab through the real window: the program's own handlers choose the period and
// draw the typed ranks into the real chart view.
#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QChart>
#include <QLineEdit>
#include <QLineSeries>
#include <string>
#include <vector>

#include "chart/handlers.h"
#include "chart/rank_grid.h"
#include "program_window.h"
#include "qt_pump.h"
#include "ui/qt/curve_chart_view.h"

namespace quillet {
namespace {

class ChartWindow : public ::testing::Test {
protected:
    // Chooses the period and waits until its rows show.
    void choose(int index) {
        program.choose(kPeriodCombo, index);
        ASSERT_TRUE(pumpUntil([&] {
            for (int week = 1; week <= kGridWeeks; ++week) {
                if (program.find<QLineEdit>(GridBox(week, 1))->isHidden() != (week > index + 1)) {
                    return false;
                }
            }
            return true;
        }));
    }
    void fillWeek(int week, const std::array<const char*, 7>& ranks) {
        for (int day = 1; day <= kGridDays; ++day) {
            program.type(GridBox(week, day), ranks[static_cast<std::size_t>(day - 1)]);
        }
    }
    // What the chart shows: each curve's name, colour and values, and the day labels.
    std::vector<std::string> shown() const {
        std::vector<std::string> lines;
        for (QAbstractSeries* s : chart->chart()->series()) {
            auto* line = qobject_cast<QLineSeries*>(s);
            std::string text =
                line->name().toStdString() + " " + line->color().name().toStdString();
            for (const QPointF& p : line->points()) {
                text.append(" ").append(QString::number(p.y()).toStdString());
            }
            lines.push_back(text);
        }
        lines.push_back(chart->categoryAxis()->categories().join(",").toStdString());
        return lines;
    }
    // Presses 按钮2 until the chart shows what the test expects: a press made while the
    // previous drawing is still returning is ignored, and drawing again changes nothing.
    void drawUntilShown(const std::vector<std::string>& expected) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            program.click(kDrawButton);
            if (pumpUntil([&] { return shown() == expected; }, 1000)) {
                return;
            }
        }
        EXPECT_EQ(shown(), expected);
    }

    test::ProgramWindow program;
    CurveChartView* chart = program.find<CurveChartView>(kRankChart);
};

const std::string kDays = "周一,周二,周三,周四,周五,周六,周天";

TEST_F(ChartWindow, TwoEmptyWeeksDrawTwoFlatCurvesInTheirColours) {
    choose(1);
    drawUntilShown({"第一周图 #ff0000 0 0 0 0 0 0 0", "第二周图 #00ff00 0 0 0 0 0 0 0", kDays});
    EXPECT_EQ(chart->chart()->title(), "产品排名曲线图");  // kept as the window defines it
}

TEST_F(ChartWindow, FourWeeksTakeEachDayFromItsOwnBoxAndOneWeekAfterLeavesOneCurve) {
    choose(3);
    fillWeek(1, {"3.7", "－5", "１２", " 8", "abc", "250", "+4"});
    fillWeek(4, {"41", "42", "43", "44", "45", "46", "47"});
    drawUntilShown({"第一周图 #ff0000 3 0 12 8 0 250 4", "第二周图 #00ff00 0 0 0 0 0 0 0",
                    "第三周图 #9000ff 0 0 0 0 0 0 0", "第四周图 #0000ff 41 42 43 44 45 46 47",
                    kDays});

    choose(0);  // empties every box
    EXPECT_EQ(program.find<QLineEdit>(GridBox(1, 1))->text(), "");
    fillWeek(1, {"1", "2", "3", "4", "5", "6", "7"});
    drawUntilShown({"第一周图 #ff0000 1 2 3 4 5 6 7", kDays});
}

}  // namespace
}  // namespace quillet
