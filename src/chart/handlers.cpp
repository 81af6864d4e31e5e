#include "chart/handlers.h"

namespace quillet {

namespace {

// The main tab control and this feature's page on it.
constexpr const char* kMainTabs = "高级选择夹1";
constexpr int kChartPage = 8;
constexpr int kFourWeeks = 3;  // "四周" in the period combo box

}  // namespace

void ChoosePeriod(Ui& ui) {
    const int weeks = ui.ComboSelectedIndex(kPeriodCombo) + 1;
    // Every box is emptied, also those of the weeks that stay visible.
    for (int week = 1; week <= kGridWeeks; ++week) {
        for (int day = 1; day <= kGridDays; ++day) {
            ui.SetControlText(GridBox(week, day), "");
        }
    }
    for (int week = 1; week <= kGridWeeks; ++week) {
        for (int day = 1; day <= kGridDays; ++day) {
            ui.SetControlVisible(GridBox(week, day), week <= weeks);
        }
    }
}

void DrawRankChart(Ui& ui) {
    const int selection = ui.ComboSelectedIndex(kPeriodCombo);
    if (selection < 0) {
        return;
    }
    const int weeks = selection + 1;
    ui.ChartSet(kRankChart, ChartNumber::ValueMax, 200);
    ui.ChartSet(kRankChart, ChartNumber::Divisions, 10);
    ui.ChartSet(kRankChart, ChartText::XAxisTitle, "星期");
    ui.ChartSet(kRankChart, ChartNumber::PointCount, kGridDays);
    ui.ChartSet(kRankChart, ChartNumber::SeriesCount, weeks);
    for (int week = 1; week <= weeks; ++week) {
        const WeekSeries series = WeekSeriesOf(week);
        ui.ChartSet(kRankChart, ChartNumber::CurrentSeries, week - 1);
        ui.ChartSet(kRankChart, ChartNumber::SeriesColour, series.colour);
        ui.ChartSet(kRankChart, ChartText::SeriesName, series.name);
        for (int day = 1; day <= kGridDays; ++day) {
            ui.ChartSet(kRankChart, ChartNumber::CurrentPoint, day - 1);
            ui.ChartSet(kRankChart, ChartText::PointLabel, DayLabel(day));
            ui.ChartSet(kRankChart, ChartNumber::Value,
                        BoxRank(ui.GetControlText(GridBox(week, day))));
        }
    }
}

void AnnounceCloudAnalysis(Ui& ui) {
    ui.ShowMessage("下个版本更新");
}

void ShowRankCurve(Ui& ui, const GridRanks& ranks, const std::string& title) {
    // What the user would do by hand: four weeks, the boxes filled, the draw, the page shown.
    ui.ComboSelect(kPeriodCombo, kFourWeeks);
    ChoosePeriod(ui);
    for (int week = 1; week <= kGridWeeks; ++week) {
        for (int day = 1; day <= kGridDays; ++day) {
            const auto& rank =
                ranks[static_cast<std::size_t>(week - 1)][static_cast<std::size_t>(day - 1)];
            ui.SetControlText(GridBox(week, day), rank ? std::to_string(*rank) : std::string());
        }
    }
    DrawRankChart(ui);
    ui.ChartSet(kRankChart, ChartText::Title, title);
    ui.SelectTabPage(kMainTabs, kChartPage);
}

void BindChartHandlers(EventTable& events) {
    events.bind(kPeriodCombo, Event::Chosen, ChoosePeriod);
    events.bind(kDrawButton, Event::Clicked, [](Ui& ui) {
        // Drawn by hand, the boxes are the user's own: a title naming a tracked pair would
        // claim otherwise.
        ui.ChartSet(kRankChart, ChartText::Title, kRankChartTitle);
        DrawRankChart(ui);
    });
    events.bind(kCloudButton, Event::Clicked, AnnounceCloudAnalysis);
}

}  // namespace quillet
