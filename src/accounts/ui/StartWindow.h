#pragma once

#include <QWidget>

class AppContext;

// The first window: log in, add an account book, retrieve a password.
class StartWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartWindow(AppContext& ctx, QWidget* parent = nullptr);
    // Loads the account list and applies the remembered login.
    void fill();

signals:
    // ctx.book is set when this is emitted.
    void loggedIn();

private:
    AppContext& ctx_;
};
