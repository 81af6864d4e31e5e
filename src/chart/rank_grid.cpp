/*
 * Turns 1-based week and day numbers into grid box names, series styles and point labels, and a
 * box's text into a chart value; lookups use at(), so an index out of range throws
 * std::out_of_range.
 */
#include "chart/rank_grid.h"

#include <array>

#include "text/read_int.h"

namespace quillet {

namespace {

constexpr std::array<WeekSeries, kGridWeeks> kWeekSeries{{
    {"第一周图", 255},       // red
    {"第二周图", 65280},     // green
    {"第三周图", 16711824},  // violet
    {"第四周图", 16711680},  // blue
}};
constexpr std::array<const char*, kGridDays> kDayLabels{"周一", "周二", "周三", "周四",
                                                        "周五", "周六", "周天"};

}  // namespace

std::string GridBox(int week, int day) {
    // Week 2, day 5 gives bjk2_z5.
    return "bjk" + std::to_string(week) + "_z" + std::to_string(day);
}

WeekSeries WeekSeriesOf(int week) {
    return kWeekSeries.at(static_cast<std::size_t>(week - 1));
}

const char* DayLabel(int day) {
    return kDayLabels.at(static_cast<std::size_t>(day - 1));
}

double BoxRank(std::string_view text) {
    return static_cast<double>(ReadInt(text));
}

}  // namespace quillet
