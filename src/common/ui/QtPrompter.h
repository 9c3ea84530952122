#pragma once

#include "common/Prompter.h"

// Message boxes and the standard file and font dialogs, over the window the user works in.
class QtPrompter : public Prompter {
public:
    void warn(const QString& title, const QString& text) override;
    void inform(const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& suggested = {}) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString chooseFont(const QString& initial) override;
};
