#include "app/ui/Shell.h"

#include "accounts/ui/AccountsEntry.h"
#include "app/AppContext.h"
#include "app/Backup.h"
#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "ledger/KeywordIndex.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

Shell::Shell(AppContext& ctx) : ctx_(ctx)
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Shell::cleanUp);
}

Shell::~Shell()
{
    cleanUp();
}

bool Shell::start()
{
    if (ctx_.startUp() != AppContext::StartResult::Ok) {
        qWarning("start-up failed: %s", qPrintable(ctx_.startError));
        ctx_.prompter.warn(Titles::WarningPlain, Messages::OpenFailed);
        return false;
    }
    if (!ctx_.unusableLogFile.isEmpty())
        ctx_.prompter.warn(Titles::Warning, Messages::logUnusable(ctx_.unusableLogFile));
    startWindow_ = showStartWindow(
        ctx_, [this] { openMainWindow(); },
        [this] {
            if (!mainWindow_)
                endWithoutLogin();
        });
    return true;
}

void Shell::openMainWindow()
{
    if (mainWindow_)
        return;
    if (startWindow_) {
        // On its way out, the window no longer reaches the shell.
        startWindow_->disconnect();
        startWindow_->hide();
        startWindow_->deleteLater();
    }
    mainWindow_ = new MainWindow(ctx_);
    mainWindow_->setAttribute(Qt::WA_DeleteOnClose);
    attach(mainWindow_);
    mainWindow_->show();
    emit loggedIn();
    keepSearchIndex();
    // Each reload follows a change (here or by another copy of the program) or a search: the index takes the
    // changes in while the user looks at the list, or is built again when too many came at once.
    connect(mainWindow_, &MainWindow::ledgerLoaded, this, &Shell::keepSearchIndex);
}

void Shell::keepSearchIndex()
{
    // Keyword searches go by LIKE until the index beside the book file is in step; a missing or untrusted one
    // is built while the user works.
    if (indexing_ || exiting_)
        return;
    indexing_ = true;
    runInBackground(
        ctx_.background, this,
        [path = ctx_.accountDb.path(), stop = stopIndexing_] {
            QString why;
            if (!KeywordIndex::ensure(path, &why, stop.get()) && !stop->load())
                qWarning("search index not built: %s", qPrintable(why));
            // The window thread's saves leave the copying of the write-ahead log into the book to this worker.
            Database book;
            if (book.open(path, &why))
                book.checkpoint(nullptr, Database::Checkpoint::Passive);
        },
        [this] { indexing_ = false; }, AtExit::Drop);
}

void Shell::attach(MainWindow* window)
{
    connect(window, &MainWindow::closeRequested, this,
            [this, window](bool* mayClose) { *mayClose = requestClose(window); });
    connect(window, &MainWindow::exitRequested, this, &Shell::exitProgram);
}

bool Shell::requestClose(QWidget* mainWindow)
{
    // While the exit waits for background work the window stays; the exit closes it itself.
    if (exiting_)
        return closing_;
    if (mainWindow)
        closingWindow_ = mainWindow;

    CloseAnswer act = CloseAnswer::Cancel;
    switch (ctx_.settings.closeChoice) {
    case CloseChoice::MinimiseToTray:
        act = CloseAnswer::Minimise;
        break;
    case CloseChoice::Exit:
        act = CloseAnswer::Exit;
        break;
    case CloseChoice::Ask: {
        const ClosePromptResult r = ctx_.dialogs.askClose();
        act = r.answer;
        if (act != CloseAnswer::Cancel && r.remember) {
            AccountSettings next = ctx_.settings;
            next.closeChoice = act == CloseAnswer::Minimise ? CloseChoice::MinimiseToTray : CloseChoice::Exit;
            QString error;
            // The choice holds for this run either way; the user learns when it will not hold for the next.
            ctx_.settings.closeChoice = next.closeChoice;
            if (!AccountSettings::write(ctx_.accountDb, ctx_.book.id, next, &error)) {
                qWarning("close choice not stored: %s", qPrintable(error));
                ctx_.prompter.warn(Titles::Warning, Messages::closeChoiceNotStored(error));
            }
        }
        break;
    }
    }

    switch (act) {
    case CloseAnswer::Cancel:
        return false;
    case CloseAnswer::Minimise:
        minimise(mainWindow);
        return false;
    case CloseAnswer::Exit:
        exitProgram();
        return closing_;
    }
    return false;
}

void Shell::minimise(QWidget* mainWindow)
{
    if (!mainWindow)
        return;
    // Without a tray a hidden window could never be reached again.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        mainWindow->hide();
    else
        mainWindow->showMinimized();
}

void Shell::exitProgram()
{
    if (exiting_)
        return;
    exiting_ = true;
    stopIndexing_->store(true);
    // Connected before the first look, so that work ending in between is not missed; queued, so that the exit
    // never runs inside the code that released the last piece.
    idleConnection_ =
        connect(&ctx_.background, &BackgroundWork::becameIdle, this, &Shell::finishExitWhenIdle, Qt::QueuedConnection);
    finishExitWhenIdle();
}

void Shell::finishExitWhenIdle()
{
    if (closing_)
        return;
    if (!ctx_.background.idle()) {
        // A delete or a save still running: its result, message and log entry come first, and the backup
        // must hold what it committed.
        if (mainWindow_)
            mainWindow_->showFinishing(Messages::Finishing);
        return;
    }
    disconnect(idleConnection_);
    completeExit();
}

void Shell::completeExit()
{
    closing_ = true;
    ctx_.writeLog(QStringLiteral("关闭账本"));
    // The book file alone holds every commit from here on, whatever copy of it is taken.
    AppContext::checkpoint(ctx_.accountDb);
    if (ctx_.settings.backupOnClose) {
        // A backup that fails must not keep the user from leaving; the data folder is untouched either way.
        Backup::makeBackup(ctx_.accountDb, ctx_.backupDir, ctx_.clock.now());
    }

    QPointer<QWidget> window = mainWindow_ ? static_cast<QWidget*>(mainWindow_) : closingWindow_.data();
    if (window) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Inside the window's own close event this is a no-op and the outer close goes on.
        window->close();
        if (window)
            window->deleteLater();
    }
    ended_ = true;
    emit ended();
    QCoreApplication::exit(0);
}

void Shell::endWithoutLogin()
{
    if (ended_)
        return;
    ended_ = true;
    if (startWindow_)
        startWindow_->deleteLater();
    emit ended();
    QCoreApplication::exit(0);
}

void Shell::cleanUp()
{
    stopIndexing_->store(true);
    disconnect(idleConnection_);
    // Windows go first: they may still use the databases while being destroyed. Their pending completion
    // handlers go with them; the clean-up then waits for the workers still inside a statement.
    delete mainWindow_.data();
    delete startWindow_.data();
    ctx_.shutDown();
}
