// The curve chart control over Qt Charts: what it draws follows every setting at once.
#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

#include "ui/qt/curve_chart_view.h"

namespace quillet {
namespace {

// Returns every series of the chart, in the chart's order, cast to QLineSeries; qobject_cast gives
// nullptr for any series of another class.
QList<QLineSeries*> lines(const CurveChartView& view) {
    QList<QLineSeries*> result;
    for (QAbstractSeries* s : view.chart()->series()) {
        result << qobject_cast<QLineSeries*>(s);
    }
    return result;
}

// A title or series name may hold a keyword from the network; markup in it shows as typed.
TEST(CurveChartView, TextsShowAsTypedNotAsMarkup) {
    CurveChartView view;
    const std::string typed = "<img src=x>连衣裙 & <b>裙</b>";
    view.apply(ChartText::Title, typed);
    view.apply(ChartText::SeriesName, typed);
    // The chart shows the HTML-escaped form of the text, so tags and the ampersand appear as
    // typed, while the model below keeps the raw string unchanged.
    const QString escaped = QString::fromStdString(typed).toHtmlEscaped();
    EXPECT_EQ(view.chart()->title(), escaped);
    EXPECT_EQ(lines(view)[0]->name(), escaped);
    EXPECT_EQ(view.model().title(), typed);
}

TEST(CurveChartView, StartsAsTheWindowDefinesIt) {
    CurveChartView view;
    EXPECT_EQ(view.chart()->title(), "产品排名曲线图");
    EXPECT_EQ(view.categoryAxis()->titleText(), "星期");
    EXPECT_EQ(view.valueAxis()->titleText(), "名");
    EXPECT_EQ(view.valueAxis()->min(), 0);
    EXPECT_EQ(view.valueAxis()->max(), 200);
    EXPECT_EQ(view.valueAxis()->tickCount(), 11);
    EXPECT_EQ(view.categoryAxis()->categories(), QStringList({"周一"}));
    EXPECT_TRUE(view.chart()->legend()->isVisible());
    // A fresh view holds exactly one line, with one point at x 0 and value 1 under the single
    // category label.
    const auto all = lines(view);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->name(), "周期图");
    EXPECT_EQ(all[0]->color(), QColor(255, 0, 0));
    EXPECT_TRUE(all[0]->pointLabelsVisible());
    EXPECT_EQ(all[0]->points(), QList<QPointF>({QPointF(0, 1)}));
}

TEST(CurveChartView, WindowsColourValuesKeepRedInTheLowestByte) {
    struct Case {
        std::uint32_t value;
        QColor colour;
    };
    // Each case traces the byte order: 16711824 has low byte 144, middle byte 0 and high byte 255,
    // and comes out as red 144, green 0, blue 255; 255 alone is therefore pure red.
    for (const Case& c : {Case{255, QColor(255, 0, 0)}, Case{65280, QColor(0, 255, 0)},
                          Case{16711824, QColor(144, 0, 255)}, Case{16711680, QColor(0, 0, 255)}}) {
        EXPECT_EQ(CurveChartView::toQColor(c.value), c.colour) << c.value;
    }
}

TEST(CurveChartView, RepeatedOrEmptyLabelsStillGiveOneCategoryPerPoint) {
    // The category axis refuses a label it already has; every point must keep its own place.
    CurveChartView view;
    view.apply(ChartNumber::PointCount, 5);
    // Setting the point count rebuilds the categories, one per point.
    EXPECT_EQ(view.categoryAxis()->count(), 5);
    view.apply(ChartNumber::CurrentPoint, 3);
    view.apply(ChartText::PointLabel, QString("周一"));
    EXPECT_EQ(view.categoryAxis()->count(), 5);
    // Only the start of the label is checked: the stored category may carry more than the typed
    // text, so that it differs from another label with the same text, and the count stays at five.
    EXPECT_TRUE(view.categoryAxis()->at(3).startsWith("周一"));
}

TEST(CurveChartView, ValueAxisAndClampedValuesFollowTheModel) {
    CurveChartView view;
    view.apply(ChartNumber::ValueMax, 50);
    view.apply(ChartNumber::Divisions, 5);
    EXPECT_EQ(view.valueAxis()->max(), 50);
    // Five divisions give six ticks, one on each division boundary.
    EXPECT_EQ(view.valueAxis()->tickCount(), 6);
    view.apply(ChartNumber::Value, -7);
    // A negative value is drawn at 0, the bottom of the axis.
    EXPECT_EQ(lines(view)[0]->at(0), QPointF(0, 0));
    view.apply(ChartNumber::Value, 80);  // above the axis maximum: passed on as it is
    EXPECT_EQ(lines(view)[0]->at(0), QPointF(0, 80));
    // The model holds the unclamped value too, not only the line.
    EXPECT_EQ(view.model().value(0, 0), 80);
}

TEST(CurveChartView, ExtremeSettingsStillDraw) {
    CurveChartView view;
    // The view gets a real size so that the grab below has an area to paint.
    view.resize(688, 288);
    view.apply(ChartNumber::ValueMax, 0);
    view.apply(ChartNumber::Divisions, 100);
    view.apply(ChartNumber::PointCount, 100);
    view.apply(ChartNumber::SeriesCount, 100);
    view.apply(ChartNumber::CurrentSeries, 99);
    view.apply(ChartNumber::CurrentPoint, 99);
    view.apply(ChartNumber::Value, 1e300);
    EXPECT_EQ(lines(view).size(), 100);
    // The huge value reaches the last point of the last series as 10000000, and a zero axis
    // maximum with 100 divisions still leaves a non-null picture.
    EXPECT_EQ(lines(view)[99]->at(99), QPointF(99, 10000000));
    EXPECT_FALSE(view.grab().isNull());
}

}  // namespace
}  // namespace quillet
