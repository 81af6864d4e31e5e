#pragma once
// The rank grid tab: choosing a period (组合框周期) shows that many weeks of boxes, 按钮2 draws
// them as curves into the chart, 按钮3 announces a later version.

#include <string>

#include "chart/rank_grid.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

inline constexpr const char* kRankChart = "排名曲线图";
inline constexpr const char* kPeriodCombo = "组合框周期";
inline constexpr const char* kDrawButton = "按钮2";
inline constexpr const char* kCloudButton = "按钮3";
inline constexpr const char* kRankChartTitle = "产品排名曲线图";

// A period chosen in the combo box: empties all 28 boxes, shows the chosen weeks' rows.
void ChoosePeriod(Ui& ui);
// Draws the chosen weeks as curves; nothing happens when no period is chosen.
void DrawRankChart(Ui& ui);
void AnnounceCloudAnalysis(Ui& ui);
// Shows ranks from elsewhere as a curve: four weeks chosen, the boxes filled, the chart drawn
// under the given title and its page brought to the front.
void ShowRankCurve(Ui& ui, const GridRanks& ranks, const std::string& title);

void BindChartHandlers(EventTable& events);

}  // namespace quillet
