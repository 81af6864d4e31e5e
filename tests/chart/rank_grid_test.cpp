/*
 * Checks the rank grid's pure helpers without any UI: box names built from week and day, each
 * week's series name and colour, the day labels, and BoxRank's reading of a box's text. The case
 * tables are walked in order, and each failure message names the text or week that failed.
 */
#include "chart/rank_grid.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

TEST(RankGrid, BoxesAreNamedByWeekThenDay) {
    EXPECT_EQ(GridBox(1, 1), "bjk1_z1");
    EXPECT_EQ(GridBox(2, 7), "bjk2_z7");
    EXPECT_EQ(GridBox(4, 3), "bjk4_z3");
}

TEST(RankGrid, EachWeekHasItsNameAndWindowsColour) {
    struct Case {
        int week;
        std::string name;
        std::uint32_t colour;
    } cases[] = {
        {1, "第一周图", 255},
        {2, "第二周图", 65280},
        {3, "第三周图", 0xFF0090},
        {4, "第四周图", 0xFF0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeekSeriesOf(c.week).name, c.name);
        EXPECT_EQ(WeekSeriesOf(c.week).colour, c.colour) << c.week;
    }
    EXPECT_STREQ(DayLabel(1), "周一");
    EXPECT_STREQ(DayLabel(7), "周天");  // not 周日
}

TEST(RankGrid, ABoxCountsItsLeadingInteger) {
    struct Case {
        std::string text;
        double rank;
    } cases[] = {
        {"", 0},    {"abc", 0}, {"3.7", 3},   {"１２", 12},
        {" 8", 8},  {"+4", 4},  {"250", 250}, {"－5", -5},  // the chart stores it as 0
        {"7天", 7},
    };
    // Digits stop at the first non-digit, so "3.7" and "7天" keep only 3 and 7. Text with no
    // leading digit, such as "" or "abc", counts as 0.
    for (const Case& c : cases) {
        EXPECT_EQ(BoxRank(c.text), c.rank) << c.text;
    }
}

}  // namespace
}  // namespace quillet
