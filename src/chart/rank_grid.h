#pragma once
// The rank grid's rules: which box holds which day, how each week is drawn, and what a box's
// text counts as. Plain functions, kept apart from the handlers that read the boxes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

inline constexpr int kGridWeeks = 4;
inline constexpr int kGridDays = 7;

// The ranks of the 28 boxes, week by week (Monday first); empty for an empty box.
using GridRanks = std::array<std::array<std::optional<int>, kGridDays>, kGridWeeks>;

// The grid box of week 1..4 and day 1..7 (Monday to Sunday): bjk<week>_z<day>.
std::string GridBox(int week, int day);

struct WeekSeries {
    const char* name;
    std::uint32_t colour;  // Windows colour value: red in the lowest byte
};
// How week 1..4 is drawn.
WeekSeries WeekSeriesOf(int week);
// The point label of day 1..7.
const char* DayLabel(int day);

// A box's rank: the leading integer of its text, full-width digits included; 0 without one.
// Negative ranks are passed on; the chart stores them as 0.
double BoxRank(std::string_view text);

}  // namespace quillet
