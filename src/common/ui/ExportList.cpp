/*
 * Exports a table to a spreadsheet file on a background worker while a progress window reports how
 * far it has got. The worker and the window share an ExportState through a shared_ptr. The
 * worker's progress callback writes done and total and reads cancel, and the window polls done and
 * total on a timer and sets cancel. When the worker finishes, the result callback deletes the
 * window. It then reports cancellation, failure or success, and writes a log entry only on
 * success.
 */
#include "common/ui/ExportList.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/Icons.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <memory>

namespace {

// What the export's worker and the window share: the worker writes its progress, the window its cancel.
struct ExportState {
    // Atomics, because the worker writes these fields while the window's timer reads them on the
    // UI thread.
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic_bool cancel{false};
};

// Non-modal, so the list stays usable while a long export runs. Closing it cancels, as 取消 does.
class ProgressWindow : public QWidget {
public:
    ProgressWindow(QWidget* parent, std::shared_ptr<ExportState> state, qint64 rows, const QString& path)
        : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), state_(std::move(state))
    {
        setObjectName(ExportTexts::ProgressWindow);
        setWindowTitle(ExportTexts::LogItem);
        setWindowIcon(Icons::app());
        // Closing never deletes the window. exportList's result callback deletes it once the
        // worker is done.
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* title = new QLabel(ExportTexts::progressTitle(rows, QFileInfo(path).fileName()), this);
        title->setWordWrap(true);
        text_ = new QLabel(ExportTexts::progressDone(0, 1), this);
        text_->setObjectName(ExportTexts::ProgressText);
        bar_ = new QProgressBar(this);
        bar_->setObjectName(ExportTexts::ProgressBar);
        // The bar works in tenths of a percent, which makes it finer than the whole percent shown
        // in the text.
        bar_->setRange(0, 1000);
        bar_->setTextVisible(false);
        cancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
        cancel_->setObjectName(ExportTexts::CancelButton);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(title);
        layout->addWidget(bar_);
        layout->addWidget(text_);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        setFixedWidth(320);
        connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::cancel);

        // Short exports end before the window would be worth showing.
        auto* timer = new QTimer(this);
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, [this] {
            refresh();
            // The timer fires every 100 ms, so the window first appears at the first tick at or
            // after 300 ms. It is centred on the parent's top-level window.
            if (!isVisible() && shown_.elapsed() >= 300) {
                if (parentWidget())
                    move(parentWidget()->window()->geometry().center() - rect().center());
                show();
            }
        });
        shown_.start();
        timer->start();
    }

    void cancel()
    {
        // The worker sees the flag at its next progress report, whose callback then returns false.
        state_->cancel = true;
        cancel_->setEnabled(false);
        text_->setText(ExportTexts::Cancelling);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        cancel();
        // The window stays open until the worker has stopped and the result callback deletes it.
        event->ignore();
    }

private:
    void refresh()
    {
        // After a cancel the text keeps showing Cancelling instead of the progress.
        if (state_->cancel)
            return;
        // total is read before done. Before the first report total is 0 and the bar shows 0.
        const qint64 total = state_->total;
        const qint64 done = state_->done;
        // For example, done 1 of total 3 gives 1000 / 3 = 333 on the bar.
        bar_->setValue(total > 0 ? int(done * 1000 / total) : 0);
        text_->setText(ExportTexts::progressDone(done, total));
    }

    std::shared_ptr<ExportState> state_;
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QElapsedTimer shown_;
};

}  // namespace

namespace ExportTexts {

QString progressTitle(qint64 rows, const QString& fileName)
{
    return QStringLiteral("正在导出%1行到“%2”").arg(QLocale(QLocale::Chinese, QLocale::China).toString(rows), fileName);
}

QString progressDone(qint64 done, qint64 total)
{
    // Integer division rounds down: 2 of 3 shows 66%.
    return QStringLiteral("已完成%1%").arg(total > 0 ? done * 100 / total : 0);
}

}  // namespace ExportTexts

void exportList(AppContext& ctx, QWidget* parent, ExportTable table,
                const std::function<QString(const QString& path)>& logContent)
{
    QDir().mkpath(ctx.xlsDir);
    const QString suggested = ctx.xlsDir + QStringLiteral("/松果记账本_") +
                              ctx.clock.now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".xls");
    QString path = ctx.prompter.saveFileName(ExportTexts::DialogTitle, ExportTexts::Filter, suggested);
    // An empty path means the user dismissed the file dialog, so nothing is exported.
    if (path.isEmpty())
        return;
    // A name typed without an extension gets the first choice's.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xls");
    // The log text is built now, on the UI thread, from the final path. It is written only if the
    // export succeeds.
    const QString content = logContent(path);
    auto state = std::make_shared<ExportState>();
    auto* window = new ProgressWindow(parent, state, table.rowCount, path);
    runInBackground(
        ctx.background, parent,
        [table = std::move(table), path, state] {
            return TableExport::exportTable(table, path, [state](qint64 done, qint64 total) {
                // total is written before done. With the window reading total first, it never sees
                // a done from a newer report than its total.
                state->total = total;
                state->done = done;
                return !state->cancel;
            });
        },
        [&ctx, content, window](const ExportResult& result) {
            // The progress window, and the timer it owns, go before any message is shown.
            delete window;
            if (result.cancelled) {
                ctx.prompter.inform(Titles::Warning, ExportTexts::Cancelled);
                return;
            }
            if (!result.ok) {
                ctx.prompter.warn(Titles::Warning, ExportTexts::Failed + result.error);
                return;
            }
            ctx.writeLog(ExportTexts::LogItem, content);
            ctx.prompter.inform(Titles::Success, ExportTexts::Done);
        });
}
