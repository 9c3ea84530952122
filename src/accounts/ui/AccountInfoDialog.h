#pragma once

#include "common/ui/Form.h"

#include <QDialog>

#include <functional>

class AppContext;

// 修改账本信息: the open book's name, password, security question and answer.
class AccountInfoDialog : public QDialog {
    Q_OBJECT
public:
    // changed is called after a stored change, once ctx.book.name holds the new name.
    AccountInfoDialog(AppContext& ctx, QWidget* parent = nullptr, std::function<void()> changed = {});

    // Message when login.ini, which names this book, cannot be rewritten: the change is then not stored.
    static const QString LoginFileFailed;

public slots:
    // 确定修改: true when stored; the window then closes.
    bool save();

private:
    AppContext& ctx_;
    std::function<void()> changed_;
    Form::Controls c_;
    QString storedName_;  // the name as read when the window opened
};
