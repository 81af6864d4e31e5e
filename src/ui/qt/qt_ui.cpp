/*
 * Carries each of the program's Ui calls from a running job to the window thread: host_.call runs
 * a lambda there and hands its result back, while host_.await gives the lambda a done callback for
 * work that ends later, such as a popped-up menu or a dialog. Each lambda captures a pointer to
 * host_ and copies of its arguments, and looks its control up by name through host->widget and a
 * qobject_cast. A name that is unknown, or that names a control of another type, therefore gives
 * an empty or default answer instead of an error. The message box and the save dialog are tracked
 * through a QPointer, so that a stopped job can have a posted close remove them. Text crosses
 * between std::string and QString as UTF-8.
 */
#include "ui/qt/qt_ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

#include "text/times.h"
#include "ui/qt/browser_box.h"
#include "ui/qt/curve_chart_view.h"
#include "ui/qt/list_view.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/window_builder.h"
#include "ui/window_table.h"

namespace quillet {

namespace {

// Both helpers treat std::string as UTF-8.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}
std::string s(const QString& text) {
    return text.toStdString();
}

// The extension of a save filter's first pattern: "xlsx" of "Excel 工作簿 (*.xlsx)".
QString filterSuffix(const QString& filter) {
    // Only the first "*." counts, and the extension runs while letters or digits follow: "Text
    // (*.txt *.csv)" gives "txt", while "All (*.*)" and a filter with no "*." give the empty text.
    const qsizetype at = filter.indexOf(QStringLiteral("*."));
    if (at < 0) {
        return {};
    }
    qsizetype end = at + 2;
    while (end < filter.size() && filter[end].isLetterOrNumber()) {
        ++end;
    }
    return filter.mid(at + 2, end - at - 2);
}

template <class W>
W* as(WindowHost& host, const std::string& name) {
    return qobject_cast<W*>(host.widget(name));
}

}  // namespace

std::string QtUi::GetControlText(const std::string& control) {
    // The widget kinds are tested in a set order: a window gives its title whatever it is, and a
    // QCheckBox is caught before the general button case so its caption goes through
    // CheckBoxCaption. A combo box gives its current item's text, and any other widget gives the
    // empty text.
    return host_.call(job_, [host = &host_, control] {
        QWidget* w = host->widget(control);
        if (!w) {
            return std::string();
        }
        if (w->isWindow()) {
            return s(w->windowTitle());
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            return s(edit->text());
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            return s(label->text());
        }
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            return s(CheckBoxCaption(box));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            return s(button->text());
        }
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            return s(group->title());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            return s(combo->currentText());
        }
        return std::string();
    });
}

void QtUi::SetControlText(const std::string& control, const std::string& text) {
    // Same order as GetControlText; a combo box or any other unmatched widget is left unchanged.
    host_.call(job_, [host = &host_, control, text] {
        QWidget* w = host->widget(control);
        if (!w) {
            return;
        }
        if (w->isWindow()) {
            w->setWindowTitle(q(text));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(q(text));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(q(text));
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            SetCheckBoxCaption(box, q(text));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(q(text));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            group->setTitle(q(text));
        }
    });
}

void QtUi::SetControlVisible(const std::string& control, bool visible) {
    host_.call(job_, [host = &host_, control, visible] {
        if (QWidget* w = host->widget(control)) {
            w->setVisible(visible);
        }
    });
}

void QtUi::SetControlEnabled(const std::string& control, bool enabled) {
    host_.call(job_, [host = &host_, control, enabled] {
        if (QWidget* w = host->widget(control)) {
            w->setEnabled(enabled);
        }
    });
}

bool QtUi::GetControlChecked(const std::string& control) {
    return host_.call(job_, [host = &host_, control] {
        // A missing control, or one that is not a check box, reads as unchecked.
        auto* box = as<QCheckBox>(*host, control);
        return box != nullptr && box->isChecked();
    });
}

void QtUi::SetControlChecked(const std::string& control, bool checked) {
    host_.call(job_, [host = &host_, control, checked] {
        if (auto* box = as<QCheckBox>(*host, control)) {
            box->setChecked(checked);  // setChecked emits no clicked signal
        }
    });
}

Bytes QtUi::GetPictureBytes(const std::string& control) {
    return host_.call(job_, [host = &host_, control] {
        auto* box = as<PictureBox>(*host, control);
        return box ? box->bytes().toStdString() : Bytes();
    });
}

void QtUi::SetPictureBytes(const std::string& control, const Bytes& bytes) {
    // Decoding happens on the window thread; the bytes are copied once into the call.
    host_.call(job_,
               [host = &host_, control, data = QByteArray(bytes.data(), qsizetype(bytes.size()))] {
                   if (auto* box = as<PictureBox>(*host, control)) {
                       box->setBytes(data);
                   }
               });
}

int QtUi::ComboSelectedIndex(const std::string& control) {
    return host_.call(job_, [host = &host_, control] {
        auto* combo = as<QComboBox>(*host, control);
        return combo ? combo->currentIndex() : -1;
    });
}

void QtUi::ComboSelect(const std::string& control, int index) {
    host_.call(job_, [host = &host_, control, index] {
        if (auto* combo = as<QComboBox>(*host, control)) {
            // An index outside the items becomes -1, which leaves the combo box with no current
            // item.
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        }
    });
}

void QtUi::SelectTabPage(const std::string& control, int page) {
    host_.call(job_, [host = &host_, control, page] {
        // A page outside the tabs is ignored and the current page stays.
        if (auto* tabs = as<QTabWidget>(*host, control);
            tabs && page >= 0 && page < tabs->count()) {
            tabs->setCurrentIndex(page);
        }
    });
}

void QtUi::ListClear(const std::string& list) {
    host_.call(job_, [host = &host_, list] {
        if (auto* view = as<ListView>(*host, list)) {
            view->clear();
        }
    });
}

int QtUi::ListAddRow(const std::string& list, std::optional<int> position,
                     std::optional<std::string> text) {
    return host_.call(job_, [host = &host_, list, position, text] {
        auto* view = as<ListView>(*host, list);
        if (!view) {
            return -1;
        }
        // With no position the row is appended (addRow treats -1 as the end), and with no text its
        // first cell starts empty; a missing list gives -1.
        return view->addRow(position.value_or(-1), q(text.value_or(std::string())));
    });
}

void QtUi::ListSetCell(const std::string& list, int row, int column, const std::string& text) {
    host_.call(job_, [host = &host_, list, row, column, text] {
        if (auto* view = as<ListView>(*host, list)) {
            view->setCell(row, column, q(text));
        }
    });
}

std::string QtUi::ListGetCell(const std::string& list, int row, int column) {
    return host_.call(job_, [host = &host_, list, row, column] {
        auto* view = as<ListView>(*host, list);
        // Any row or column outside the list gives the empty text, as a missing list does.
        if (!view || row < 0 || row >= view->topLevelItemCount() || column < 0 ||
            column >= view->columnCount()) {
            return std::string();
        }
        return s(view->topLevelItem(row)->text(column));
    });
}

int QtUi::ListSelectedRow(const std::string& list) {
    return host_.call(job_, [host = &host_, list] {
        auto* view = as<ListView>(*host, list);
        if (!view) {
            return -1;
        }
        QTreeWidgetItem* item = view->currentItem();
        // A row counts only when it is both current and selected, so a current row whose selection
        // was cleared gives -1.
        if (!item || !item->isSelected()) {
            return -1;
        }
        return view->indexOfTopLevelItem(item);
    });
}

void QtUi::ListSelectRow(const std::string& list, int row) {
    host_.call(job_, [host = &host_, list, row] {
        auto* view = as<ListView>(*host, list);
        if (view && row >= 0 && row < view->topLevelItemCount()) {
            view->setCurrentItem(view->topLevelItem(row));
        }
    });
}

void QtUi::ListEnsureVisible(const std::string& list, int row) {
    host_.call(job_, [host = &host_, list, row] {
        auto* view = as<ListView>(*host, list);
        if (view && row >= 0 && row < view->topLevelItemCount()) {
            view->scrollToItem(view->topLevelItem(row));
        }
    });
}

int QtUi::ListRowCount(const std::string& list) {
    return host_.call(job_, [host = &host_, list] {
        auto* view = as<ListView>(*host, list);
        // A missing list counts as empty.
        return view ? view->topLevelItemCount() : 0;
    });
}

std::vector<std::vector<std::string>> QtUi::ListRows(const std::string& list) {
    // A long list is read a chunk of rows per call, and its texts are turned into UTF-8 here on
    // the job's thread, so the window thread is never held for the whole list at once.
    constexpr int kChunk = 1000;
    struct Chunk {
        int total = 0;
        int columns = 0;
        std::vector<QStringList> rows;
    };
    std::vector<std::vector<std::string>> rows;
    int columns = -1;
    for (int start = 0;;) {
        // columns is -1 only on the first call, so that call reads the view's column count and
        // each later call reuses the count captured here.
        Chunk chunk = host_.call(job_, [host = &host_, list, start, columns] {
            Chunk read;
            auto* view = as<ListView>(*host, list);
            if (!view) {
                // An empty Chunk, with total 0 and no rows, is what a missing list gives, and it
                // ends the loop below.
                return read;
            }
            read.total = view->topLevelItemCount();
            // The columns of the first call hold for every later chunk.
            read.columns = columns < 0 ? view->columnCount() : columns;
            // Example with 2500 rows: the calls read rows 0-999, 1000-1999 and 2000-2499; after
            // the third, start is 2500, equal to total, and the loop ends.
            const int end = std::min(read.total, start + kChunk);
            for (int r = start; r < end; ++r) {
                const QTreeWidgetItem* item = view->topLevelItem(r);
                QStringList cells;
                cells.reserve(read.columns);
                for (int c = 0; c < read.columns; ++c) {
                    cells.push_back(item->text(c));
                }
                read.rows.push_back(std::move(cells));
            }
            return read;
        });
        // The first chunk fixes the column count and reserves room for the total the list had
        // then; later chunks may report a different total.
        if (columns < 0) {
            columns = chunk.columns;
            rows.reserve(static_cast<std::size_t>(chunk.total));
        }
        for (const QStringList& cells : chunk.rows) {
            std::vector<std::string> texts;
            texts.reserve(static_cast<std::size_t>(cells.size()));
            for (const QString& cell : cells) {
                texts.push_back(s(cell));
            }
            rows.push_back(std::move(texts));
        }
        // start advances by the rows this chunk actually held, not by kChunk.
        start += static_cast<int>(chunk.rows.size());
        // Done at the list's end, also when rows were taken away between two chunks.
        if (chunk.rows.empty() || start >= chunk.total) {
            return rows;
        }
    }
}

void QtUi::SetMenuItemVisible(const std::string& item, bool visible) {
    host_.call(job_, [host = &host_, item, visible] {
        // Each action found for the name is changed, so items sharing a name change together.
        for (QAction* action : findMenuItems(host->mainWindow(), q(item))) {
            action->setVisible(visible);
        }
    });
}

void QtUi::SetMenuItemEnabled(const std::string& item, bool enabled) {
    host_.call(job_, [host = &host_, item, enabled] {
        for (QAction* action : findMenuItems(host->mainWindow(), q(item))) {
            action->setEnabled(enabled);
        }
    });
}

void QtUi::PopUpMenu(const std::string& menu) {
    // The menu pops up without a nested loop; the job waits until it closes. A chosen item
    // raises its own event, which runs as a job of its own.
    host_.await<bool>(job_, [host = &host_, menu](std::function<void(bool)> done) {
        QMenu* popup = findMenu(host->mainWindow(), q(menu));
        if (!popup) {
            done(false);
            return;
        }
        // The connection sits in a shared pointer so the slot can disconnect itself, and done runs
        // only on the first hide.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(popup, &QMenu::aboutToHide, popup, [connection, done] {
            QObject::disconnect(*connection);
            done(true);
        });
        // Shown at the mouse pointer; a missing menu ends the wait at once with false, and the
        // result is not used.
        popup->popup(QCursor::pos());
    });
}

void QtUi::OpenWindow(const std::string& window, const std::string& owner) {
    host_.call(job_, [host = &host_, window, owner] {
        // Any name that is neither the login nor the rivals window opens the image browser.
        if (window == loginWindowDef().name) {
            host->openLoginWindow(host->widget(owner));
        } else if (window == rivalsWindowDef().name) {
            host->openRivalsWindow(host->widget(owner));
        } else {
            host->openImageBrowser(host->widget(owner));
        }
    });
    // The window's created event runs within the opening job, before it returns.
    if (const Routine* created = host_.events().find(window, Event::Created)) {
        (*created)(*this);
    }
}

void QtUi::ShowMessage(const std::string& text, int style, const std::string& caption) {
    // One OK button is the only choice of buttons in use; the icon bits pick the icon.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the icon bits are read: a style of 0x31 masks to 0x30, which is 48, and shows the
    // warning icon; any value other than 16, 32, 48 or 64 shows no icon.
    switch (style & 0xF0) {
        case 16:
            icon = QMessageBox::Critical;
            break;
        case 32:
            icon = QMessageBox::Question;
            break;
        case 48:
            icon = QMessageBox::Warning;
            break;
        case 64:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    // Read here on the job's thread, before the lambda is queued.
    bool fromWorker = job_.kind() == JobState::Kind::Worker;
    // The QPointer turns null once the box closes and deletes itself, so the stop path below
    // closes only a box still shown.
    auto box = std::make_shared<QPointer<QMessageBox>>();
    try {
        host_.await<bool>(job_, [host = &host_, text, caption, icon, fromWorker,
                                 box](std::function<void(bool)> done) {
            auto* message =
                new QMessageBox(icon, q(caption), q(text), QMessageBox::Ok, host->mainWindow());
            message->setTextFormat(Qt::PlainText);  // texts may come from the network
            message->setAttribute(Qt::WA_DeleteOnClose);
            // From a handler the windows take no input until it is closed; from a worker only
            // that worker waits.
            message->setWindowModality(fromWorker ? Qt::NonModal : Qt::ApplicationModal);
            // Closing the box in any way emits finished and ends the wait; the result is always
            // true.
            QObject::connect(message, &QMessageBox::finished, message, [done] { done(true); });
            *box = message;
            message->show();  // not open(): that would make every box window-modal
        });
    } catch (const StopRequested&) {
        // A stopped job leaves no box behind.
        host_.post([box] {
            if (*box) {
                (*box)->close();
            }
        });
        // Rethrown, so the stop still ends the job once the close is posted.
        throw;
    }
}

std::optional<Ui::SaveChoice> QtUi::AskSaveFile(const std::string& caption,
                                                const std::string& proposedName,
                                                const std::vector<std::string>& filters) {
    // The settings file is read and written here, in the job: the window thread does no file work.
    Settings* settings = host_.settings();
    // The folder falls back from the saved export folder to the documents folder and then to the
    // home folder, each only when the one before is empty or does not exist.
    QString folder = settings != nullptr ? q(settings->exportFolder()) : QString();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    // A fresh account may have no documents folder yet: a name there would fail.
    if (!QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    auto dialog = std::make_shared<QPointer<QFileDialog>>();
    std::optional<SaveChoice> choice;
    try {
        choice = host_.await<std::optional<SaveChoice>>(
            job_, [host = &host_, caption, proposedName, filters, folder,
                   dialog](std::function<void(std::optional<SaveChoice>)> done) {
                QStringList names;
                for (const std::string& filter : filters) {
                    names << q(filter);
                }
                // Parented to the main window and, through WA_DeleteOnClose below, deleted when
                // closed.
                auto* box = new QFileDialog(host->mainWindow(), q(caption), folder);
                box->setAcceptMode(QFileDialog::AcceptSave);
                box->setFileMode(QFileDialog::AnyFile);
                box->setNameFilters(names);
                // The dialog adds the chosen filter's extension itself, so a name typed without
                // one is checked against the file it really replaces, and asked about.
                box->setDefaultSuffix(filterSuffix(names.value(0)));
                QObject::connect(
                    box, &QFileDialog::filterSelected, box,
                    [box](const QString& filter) { box->setDefaultSuffix(filterSuffix(filter)); });
                // The proposed name is placed in the chosen folder, so the dialog opens there with
                // the name filled in.
                box->selectFile(QDir(folder).filePath(q(proposedName)));
                box->setAttribute(Qt::WA_DeleteOnClose);
                // Handler jobs are the only callers: the windows wait for the answer.
                box->setWindowModality(Qt::ApplicationModal);
                QObject::connect(box, &QFileDialog::finished, box, [box, names, done](int result) {
                    const QStringList chosen = box->selectedFiles();
                    if (result != QDialog::Accepted || chosen.isEmpty()) {
                        done(std::nullopt);
                        return;
                    }
                    // The filter index is the selected filter's position in the given list, or 0
                    // when it is not found there.
                    done(SaveChoice{s(chosen.front()),
                                    std::max(0, int(names.indexOf(box->selectedNameFilter())))});
                });
                *dialog = box;
                box->show();
            });
    } catch (const StopRequested&) {
        // Only a dialog still open is closed.
        host_.post([dialog] {
            if (*dialog) {
                (*dialog)->close();
            }
        });
        throw;
    }
    // Only an accepted choice updates the export folder, to the folder of the chosen file:
    // choosing /a/b/report.xlsx stores /a/b.
    if (choice && settings != nullptr) {
        settings->setExportFolder(s(QFileInfo(q(choice->path)).absolutePath()));
    }
    return choice;
}

void QtUi::SetClipboardText(const std::string& text) {
    host_.call(job_, [text] { QGuiApplication::clipboard()->setText(q(text)); });
}

void QtUi::SetClipboardPicture(const Bytes& bytes) {
    // The bytes are copied into a QByteArray before the call, so the lambda does not refer to the
    // caller's buffer.
    host_.call(job_, [data = QByteArray(bytes.data(), qsizetype(bytes.size()))] {
        // Decoded as the picture box decodes it, so the copy is the picture shown.
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // Bytes that do not decode leave the clipboard as it was.
        if (!image.isNull()) {
            QGuiApplication::clipboard()->setImage(image);
        }
    });
}

void QtUi::OpenInBrowser(const std::string& address) {
    host_.call(job_, [host = &host_, address] { host->openInBrowser(address); });
}

void QtUi::ProcessPendingEvents() {
    // Only job_.check is called here; nothing else is processed on the job's thread.
    job_.check();
}

void QtUi::PauseProcessingEvents(int milliseconds) {
    job_.sleepFor(milliseconds);
}

WorkerHandle QtUi::StartWorker(Routine routine) {
    // Checked before the worker is started, so a stop already asked for is seen first.
    job_.check();
    return host_.startWorker(std::move(routine));
}

void QtUi::EndWorker(WorkerHandle handle) {
    host_.endWorker(handle);
}

void QtUi::ChartSet(const std::string& chart, ChartNumber setting, double value) {
    host_.call(job_, [host = &host_, chart, setting, value] {
        if (auto* view = as<CurveChartView>(*host, chart)) {
            view->apply(setting, value);
        }
    });
}

void QtUi::ChartSet(const std::string& chart, ChartText setting, const std::string& text) {
    host_.call(job_, [host = &host_, chart, setting, text] {
        if (auto* view = as<CurveChartView>(*host, chart)) {
            view->apply(setting, text);
        }
    });
}

void QtUi::BrowserLoad(const std::string& control, const std::string& address) {
    host_.call(job_, [host = &host_, control, address] {
        if (auto* box = as<BrowserBox>(*host, control)) {
            box->load(QUrl(q(address)));
        }
    });
}

std::string QtUi::BrowserCookie(const std::string& control) {
    // Waits for readCookie's callback, which may come later; a missing browser answers the empty
    // text at once.
    return host_.await<std::string>(
        job_, [host = &host_, control](std::function<void(std::string)> done) {
            auto* box = as<BrowserBox>(*host, control);
            if (!box) {
                done(std::string());
                return;
            }
            box->readCookie([done](const QString& cookie) { done(s(cookie)); });
        });
}

void QtUi::BrowserClearCookies(const std::string& control) {
    host_.call(job_, [host = &host_, control] {
        // The login window's profile has cookies on disk even before the window is built.
        if (control.rfind(std::string(loginWindowDef().name) + "/", 0) == 0) {
            host->clearLoginCookies();
        } else if (auto* box = as<BrowserBox>(*host, control)) {
            box->clearCookies();
        }
    });
}

bool QtUi::LocaleUses24Hour() {
    // Qt's system locale follows LC_ALL, LC_TIME and LANG through its own locale data, so it
    // answers also for locales the C library has not installed.
    return host_.call(job_, [] {
        // The long time format is the one tested for a 24-hour pattern.
        return TimePatternUses24Hour(s(QLocale::system().timeFormat(QLocale::LongFormat)));
    });
}

void QtUi::EndProgram() {
    // The end is posted rather than called, so it runs on the window thread after this job; the
    // job then asks itself to stop and checks, so it goes no further.
    host_.post([host = &host_] { host->endProgram(); });
    job_.requestStop();
    job_.check();
}

}  // namespace quillet
