/*
 * Draws a ChartModel as a Qt Charts line chart: one QLineSeries per model series, over a category
 * axis of point labels at the bottom and a value axis starting at 0 on the left. Each apply()
 * first writes the setting into model_ and then redraws only what that setting touches, so every
 * rebuild can read from the model. The constructor adds both axes before any line exists and then
 * draws the model's initial state.
 */
#include "ui/qt/curve_chart_view.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

namespace quillet {

namespace {

// The length is passed explicitly, so the whole string converts, embedded zero bytes included.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CurveChartView::CurveChartView(QWidget* parent)
    : QChartView(new QChart(), parent), xAxis_(new QBarCategoryAxis()), yAxis_(new QValueAxis()) {
    setRenderHint(QPainter::Antialiasing);
    QChart* c = chart();
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setVisible(true);
    c->legend()->setAlignment(Qt::AlignRight);
    // The axes must be in the chart before rebuildSeries runs, because it attaches every new line
    // to both.
    c->addAxis(xAxis_, Qt::AlignBottom);
    c->addAxis(yAxis_, Qt::AlignLeft);
    yAxis_->setLabelFormat("%.10g");
    c->setTitle(fromUtf8(model_.title()));
    xAxis_->setTitleText(fromUtf8(model_.xAxisTitle()));
    yAxis_->setTitleText(fromUtf8(model_.yAxisTitle()));
    updateValueAxis();
    rebuildSeries();
}

// The lowest byte is red, the next green and the third blue, and the top byte is ignored:
// 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
QColor CurveChartView::toQColor(std::uint32_t windowsColour) {
    return QColor(static_cast<int>(windowsColour & 0xFF),
                  static_cast<int>((windowsColour >> 8) & 0xFF),
                  static_cast<int>((windowsColour >> 16) & 0xFF));
}

void CurveChartView::apply(ChartNumber setting, double value) {
    model_.set(setting, value);
    switch (setting) {
        case ChartNumber::ValueMax:
        case ChartNumber::Divisions:
            updateValueAxis();
            break;
        // A change in the number of points or series redraws every line from the model instead of
        // editing the existing ones.
        case ChartNumber::PointCount:
        case ChartNumber::SeriesCount:
            rebuildSeries();
            break;
        case ChartNumber::CurrentSeries:
        case ChartNumber::CurrentPoint:
            break;  // only chooses what later settings address
        case ChartNumber::SeriesColour: {
            const int s = model_.currentSeries();
            styleSeries(lineAt(s), model_.series()[s]);
            break;
        }
        case ChartNumber::Value: {
            const int s = model_.currentSeries();
            const int p = model_.currentPoint();
            if (QLineSeries* line = lineAt(s)) {
                // Only this one point is replaced, at x equal to its index, matching the x values
                // rebuildSeries gives.
                line->replace(p, QPointF(p, model_.value(s, p)));
            }
            break;
        }
    }
}

void CurveChartView::apply(ChartText setting, const std::string& text) {
    model_.set(setting, text);
    // The chart draws its titles and legend as rich text, and a title may name a keyword from
    // any finder press: it is shown as typed.
    const QString shown = fromUtf8(text).toHtmlEscaped();
    switch (setting) {
        case ChartText::Title:
            chart()->setTitle(shown);
            break;
        case ChartText::XAxisTitle:
            xAxis_->setTitleText(shown);
            break;
        case ChartText::YAxisTitle:
            yAxis_->setTitleText(shown);
            break;
        case ChartText::SeriesName:
            if (QLineSeries* line = lineAt(model_.currentSeries())) {
                line->setName(shown);
            }
            break;
        // Point labels live on the shared category axis, so any label change rebuilds the whole
        // category list.
        case ChartText::PointLabel:
            updateCategories();
            break;
    }
}

void CurveChartView::apply(ChartText setting, const QString& text) {
    // Goes through the std::string overload, so the model is updated and the text escaped in one
    // place.
    apply(setting, text.toStdString());
}

// The chart's series order is the model's, since rebuildSeries adds one line per series in turn,
// and only QLineSeries are added there, which the cast depends on; an index out of range gives
// null, which each caller tests.
QLineSeries* CurveChartView::lineAt(int index) const {
    const QList<QAbstractSeries*> all = chart()->series();
    if (index < 0 || index >= all.size()) {
        return nullptr;
    }
    return static_cast<QLineSeries*>(all[index]);
}

void CurveChartView::styleSeries(QLineSeries* line, const ChartModel::Series& data) {
    if (line == nullptr) {
        return;
    }
    QPen pen(toQColor(data.colour));
    pen.setWidth(2);
    line->setPen(pen);
    // The point labels take the line's colour, so each value reads in the colour of its curve.
    line->setPointLabelsColor(pen.color());
}

void CurveChartView::updateValueAxis() {
    // A maximum of 0 would make an empty range, which the axis refuses; keep a sliver above 0.
    const double max = model_.valueMax() > 0 ? model_.valueMax() : 1e-9;
    yAxis_->setRange(0, max);
    // Example: 4 divisions give 5 ticks, at 0, max/4, max/2, 3max/4 and max.
    yAxis_->setTickCount(model_.divisions() + 1);
}

void CurveChartView::updateCategories() {
    // The category axis silently drops a label equal to one it already has, which would shift
    // every later point; invisible zero-width spaces keep repeated (or empty) labels distinct.
    QStringList labels;
    for (const std::string& label : model_.pointLabels()) {
        QString shown = fromUtf8(label);
        while (labels.contains(shown)) {
            // Example: labels "a", "a" and "" become "a", "a" followed by one zero-width space,
            // and "" unchanged.
            shown += QChar(0x200B);
        }
        labels.append(shown);
    }
    xAxis_->setCategories(labels);
}

void CurveChartView::rebuildSeries() {
    QChart* c = chart();
    // removeAllSeries also deletes the old lines, so no pointer from lineAt outlives a rebuild.
    c->removeAllSeries();
    for (const ChartModel::Series& data : model_.series()) {
        auto* line = new QLineSeries();
        line->setName(fromUtf8(data.name));
        for (int p = 0; p < static_cast<int>(data.values.size()); ++p) {
            line->append(p, data.values[p]);
        }
        line->setPointsVisible(true);
        line->setPointLabelsVisible(true);
        line->setPointLabelsFormat("@yPoint");
        c->addSeries(line);
        line->attachAxis(xAxis_);
        line->attachAxis(yAxis_);
        styleSeries(line, data);
    }
    updateCategories();
}

}  // namespace quillet
