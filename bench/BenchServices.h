#pragma once

#include "common/Desktop.h"
#include "common/Dialogs.h"
#include "common/Prompter.h"

// Benchmarks run without a user: no message is shown, every question is answered no, no browser or
// calculator starts and no dialog of the program's own opens.
class SilentPrompter : public Prompter {
public:
    void warn(const QString&, const QString&) override {}
    void inform(const QString&, const QString&) override {}
    bool ask(const QString&, const QString&) override { return false; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString chooseFont(const QString&) override { return {}; }
};

class NoDesktop : public Desktop {
public:
    bool openUrl(const QString&) override { return false; }
    bool startCalculator() override { return false; }
};

class NoDialogs : public Dialogs {
public:
    bool confirmBookPassword(AppContext& /*ctx*/) override { return false; }
    ClosePromptResult askClose() override { return {}; }
};
