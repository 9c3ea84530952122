#pragma once

#include <QString>
#include <QStringList>

// Every message, question and file or font choice goes through here, so tests can answer them.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void warn(const QString& title, const QString& text) = 0;
    virtual void inform(const QString& title, const QString& text) = 0;
    // Yes or no.
    virtual bool ask(const QString& title, const QString& text) = 0;
    // Empty when cancelled. filter uses Qt's form: "XLS表格 (*.xls);;CSV表格 (*.csv)".
    virtual QString saveFileName(const QString& title, const QString& filter, const QString& suggested = {}) = 0;
    // Existing files to read, one or more; empty when cancelled. filter as for saveFileName.
    virtual QStringList openFileNames(const QString& title, const QString& filter) = 0;
    // A font as "face,points"; empty when cancelled.
    virtual QString chooseFont(const QString& initial) = 0;
};

namespace Titles {
inline const QString Warning = QStringLiteral("松果提醒您：");
inline const QString WarningPlain = QStringLiteral("松果提醒您");
inline const QString Success = QStringLiteral("松果恭喜您：");
}  // namespace Titles
