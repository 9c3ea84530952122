#pragma once

#include <QMainWindow>

class AppContext;
class Shell;

// The working window of an open account book.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppContext& ctx, Shell& shell, QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& ctx_;
    Shell& shell_;
};
