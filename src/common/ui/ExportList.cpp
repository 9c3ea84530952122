#include "common/ui/ExportList.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

void exportList(AppContext& ctx, QWidget* parent, ExportTable table,
                const std::function<QString(const QString& path)>& logContent)
{
    QDir().mkpath(ctx.xlsDir);
    const QString suggested = ctx.xlsDir + QStringLiteral("/松果记账本_") +
                              ctx.clock.now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".xls");
    QString path = ctx.prompter.saveFileName(ExportTexts::DialogTitle, ExportTexts::Filter, suggested);
    if (path.isEmpty())
        return;
    // A name typed without an extension gets the first choice's.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xls");
    const QString content = logContent(path);
    runInBackground(
        ctx.background, parent, [table = std::move(table), path] { return TableExport::exportTable(table, path); },
        [&ctx, content](const ExportResult& result) {
            if (!result.ok) {
                ctx.prompter.warn(Titles::Warning, QStringLiteral("导出表格失败！") + result.error);
                return;
            }
            ctx.writeLog(ExportTexts::LogItem, content);
            ctx.prompter.inform(Titles::Success, ExportTexts::Done);
        });
}
