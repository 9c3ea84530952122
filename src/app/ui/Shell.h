#pragma once

#include "app/ui/MainWindow.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class AppContext;
class QWidget;

// The frame around all windows: start window, login hand-over, close request, exit with backup.
class Shell : public QObject {
    Q_OBJECT
public:
    explicit Shell(AppContext& ctx);
    ~Shell() override;

    // Start-up after the context exists: prepares and opens the databases, shows the start window.
    // False when the databases could not be opened (the message has been shown).
    bool start();

    // The main window's close button. True when the window may close because the program is ending.
    bool requestClose(QWidget* mainWindow);
    // Answers a main window's close and exit requests; the shell's own main window is attached when it opens.
    void attach(MainWindow* window);
    // Exit: once running background work has ended and its results were handled (the main window says it is
    // finishing meanwhile), "关闭账本", the backup when switched on, then the main window closes and the
    // program ends. With nothing running all of it happens before this returns.
    void exitProgram();
    bool isExiting() const { return exiting_; }
    // The search index beside the book file is being brought in step or built.
    bool isIndexing() const { return indexing_; }

    // The start window while it is open; its class is the accounts' own.
    QWidget* startWindow() const { return startWindow_; }
    MainWindow* mainWindow() const { return mainWindow_; }

signals:
    void loggedIn();
    void ended();

private:
    void openMainWindow();
    void keepSearchIndex();
    void minimise(QWidget* mainWindow);
    void finishExitWhenIdle();
    void completeExit();
    void endWithoutLogin();
    void cleanUp();

    AppContext& ctx_;
    QPointer<QWidget> startWindow_;
    QPointer<MainWindow> mainWindow_;
    QPointer<QWidget> closingWindow_;  // the window that asked to close, should it not be mainWindow_
    bool exiting_ = false;
    bool closing_ = false;  // the exit's own close of the main window
    bool ended_ = false;
    bool indexing_ = false;
    // Tells the search index's build to stop: the exit need not wait for it.
    std::shared_ptr<std::atomic_bool> stopIndexing_ = std::make_shared<std::atomic_bool>(false);
    QMetaObject::Connection idleConnection_;
};
