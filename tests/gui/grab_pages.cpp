// Saves a picture of every page of MainWindow and of the VIP page's own pages, of the rank chart
// page with two and four weeks drawn, of ImageBrowserWindow and of RivalsWindow, to look at the
// layout:  grab-pages <folder>
// Run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QTabWidget>
#include <QThread>
#include <cstdio>
#include <utility>

#include "ui/qt/curve_chart_view.h"
#include "ui/qt/list_view.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/window_builder.h"
#include "ui/window_table.h"

using namespace quillet;

namespace {

// Pending events run first, so a page just made current is laid out and painted before it is
// grabbed; the result is printed and returned.
bool save(QWidget* window, const QString& path) {
    QApplication::processEvents();
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// What the rank-grid handler does for `weeks` weeks, with made-up ranks.
void drawWeeks(QWidget* window, CurveChartView* chart, int weeks) {
    // Four entries each, so `weeks` must be at most 4; the colours use the window colour values
    // that CurveChartView::toQColor reads with red in the lowest byte.
    static const char* names[] = {"第一周图", "第二周图", "第三周图", "第四周图"};
    static const double colours[] = {255, 65280, 16711824, 16711680};
    static const char* days[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周天"};
    // The point and series counts are set before any series or point is chosen, so that indices
    // 0..6 and 0..weeks-1 exist when the loop below selects them.
    chart->apply(ChartNumber::ValueMax, 200);
    chart->apply(ChartNumber::Divisions, 10);
    chart->apply(ChartText::XAxisTitle, std::string("星期"));
    chart->apply(ChartNumber::PointCount, 7);
    chart->apply(ChartNumber::SeriesCount, weeks);
    for (int w = 0; w < 4; ++w) {
        for (int d = 0; d < 7; ++d) {
            // The boxes are named by one-based week and day, e.g. week 0, day 2 is bjk1_z3.
            const QString box = QStringLiteral("bjk%1_z%2").arg(w + 1).arg(d + 1);
            auto* edit = window->findChild<QLineEdit*>(box);
            edit->setVisible(w < weeks);
            // Ranks for unused weeks are hidden and cleared; for week 1, day 2 the value is 20 +
            // 25 + 9 * ((2 * 4) % 5) = 72.
            edit->setText(w < weeks ? QString::number(20 + 25 * w + 9 * ((d * (w + 3)) % 5)) : "");
        }
    }
    for (int w = 0; w < weeks; ++w) {
        // Each colour, name, label and value below goes to the series and point chosen just before
        // it.
        chart->apply(ChartNumber::CurrentSeries, w);
        chart->apply(ChartNumber::SeriesColour, colours[w]);
        chart->apply(ChartText::SeriesName, std::string(names[w]));
        for (int d = 0; d < 7; ++d) {
            chart->apply(ChartNumber::CurrentPoint, d);
            chart->apply(ChartText::PointLabel, std::string(days[d]));
            const QString box = QStringLiteral("bjk%1_z%2").arg(w + 1).arg(d + 1);
            // The value is read back from the box, so the chart draws exactly what the boxes show.
            chart->apply(ChartNumber::Value, window->findChild<QLineEdit*>(box)->text().toDouble());
        }
    }
}

QByteArray samplePicture() {
    // A blue picture with a yellow rectangle inset by 40 pixels, encoded as PNG bytes for the
    // picture boxes.
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(40, 120, 200));
    p.fillRect(QRect(40, 40, 320, 220), QColor(250, 200, 60));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Called before the QApplication exists, as some Qt application attributes must be set before
    // it is created.
    prepareApplicationAttributes();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab-pages <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with any missing parents; a failure shows later as failed saves.
    QDir().mkpath(folder.path());

    QMainWindow* main = buildWindow(mainWindowDef());
    main->show();
    auto* tabs = main->findChild<QTabWidget*>("高级选择夹1");
    bool ok = true;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // save runs before `&& ok`, so every page is still written after an earlier failure; ok
        // stays false once any save fails.
        ok = save(main, folder.filePath(QStringLiteral("page-%1.png").arg(i))) && ok;
    }
    auto* vip = main->findChild<QTabWidget*>("VIP选择夹");
    for (int i = 0; i < vip->count(); ++i) {
        vip->setCurrentIndex(i);
        ok = save(main, folder.filePath(QStringLiteral("page-9-vip-%1.png").arg(i))) && ok;
    }

    // The same pages with some content: rows in the lists, a picture, labels filled.
    for (auto* list : main->findChildren<ListView*>()) {
        for (int r = 0; r < 3; ++r) {
            const int row = list->addRow(-1, QString::number(r + 1));
            for (int c = 1; c < list->columnCount(); ++c) {
                list->setCell(row, c, QStringLiteral("内容%1").arg(c));
            }
        }
    }
    for (auto* box : main->findChildren<PictureBox*>()) {
        box->setBytes(samplePicture());
    }
    // Only the pages 0, 2 and 7 are saved again with their filled lists and pictures.
    for (int i : {0, 2, 7}) {
        tabs->setCurrentIndex(i);
        ok = save(main, folder.filePath(QStringLiteral("page-%1-filled.png").arg(i))) && ok;
    }
    // The alert settings as a user fills them: the secrets show masked.
    const std::pair<const char*, const char*> alertSettings[] = {
        {"编辑框_群机器人", "https://oapi.dingtalk.com/robot/send?access_token=0123456789abcdef"},
        {"编辑框_机器人密钥", "SEC0123456789abcdef"},
        {"编辑框_邮件服务器", "smtps://smtp.example.com:465"},
        {"编辑框_邮箱账号", "shop@example.com"},
        {"编辑框_邮箱密码", "secret"},
        {"编辑框_收件人", "boss@example.com"},
    };
    for (const auto& [box, text] : alertSettings) {
        main->findChild<QLineEdit*>(box)->setText(QString::fromUtf8(text));
    }
    main->findChild<QLabel*>("标签_提醒状态")
        ->setText(QStringLiteral("测试提醒已发送：桌面通知、群机器人、邮件"));
    // Page 9 is the VIP page, whose inner pages are grabbed again with the alert settings filled
    // in.
    tabs->setCurrentIndex(9);
    for (int i = 0; i < vip->count(); ++i) {
        vip->setCurrentIndex(i);
        ok = save(main, folder.filePath(QStringLiteral("page-9-vip-%1-filled.png").arg(i))) && ok;
    }

    auto* chart = main->findChild<CurveChartView*>("排名曲线图");
    tabs->setCurrentIndex(8);
    // The four-week drawing follows the two-week one on the same chart, so drawWeeks must show and
    // fill again the boxes it hid before.
    for (int weeks : {2, 4}) {
        drawWeeks(main, chart, weeks);
        ok = save(main, folder.filePath(QStringLiteral("page-8-%1-weeks.png").arg(weeks))) && ok;
    }

    QMainWindow* browser = buildWindow(imageBrowserWindowDef(), main);
    browser->show();
    ok = save(browser, folder.filePath("image-browser.png")) && ok;
    browser->findChild<PictureBox*>("图片框1")->setBytes(samplePicture());
    ok = save(browser, folder.filePath("image-browser-picture.png")) && ok;

    QMainWindow* rivals = buildWindow(rivalsWindowDef(), main);
    rivals->setWindowTitle(QStringLiteral("排名上方（连衣裙 · 600000000101）"));
    rivals->show();
    auto* list = rivals->findChild<ListView*>("超级列表框_上方");
    static const char* changes[] = {"新进", "↑3", "↓12", "—"};
    // Twelve rows; the last is marked as the product itself, the others cycle through the four
    // change texts by r % 4.
    for (int r = 0; r < 12; ++r) {
        const int row = list->addRow(-1, QString::number(r + 1));
        list->setCell(row, 1, QString::number(600000000200LL + r));
        list->setCell(row, 2, QStringLiteral("夏季新款碎花连衣裙女装收腰显瘦长裙 %1").arg(r));
        list->setCell(row, 3, QStringLiteral("某某旗舰店"));
        list->setCell(row, 4, QStringLiteral("129.00"));
        list->setCell(row, 5, QStringLiteral("%1人付款").arg(1000 - 50 * r));
        list->setCell(row, 6,
                      r == 11 ? QStringLiteral("本商品") : QString::fromUtf8(changes[r % 4]));
    }
    // The list holds its repaint for a moment after its last change.
    for (int waited = 0; !list->updatesEnabled() && waited < 2000; waited += 10) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    ok = save(rivals, folder.filePath("rivals-window.png")) && ok;

    // The windows are deleted in reverse order of creation; the exit code is 0 only if every
    // picture was written.
    delete rivals;
    delete browser;
    delete main;
    return ok ? 0 : 1;
}
