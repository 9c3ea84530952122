#pragma once

#include "formats/TableExport.h"

#include <QString>

#include <functional>

class AppContext;
class QWidget;

// 导出表格 for any list: asks for the file, writes it in the background (XLS, XLSX or CSV by the file's
// extension) while a small window beside the list shows how far it got and offers 取消, then logs and tells
// the user. A cancelled or failed export leaves no file, logs nothing and says so. The log content is made
// from the chosen path. The ledger list and the loans list both export through here.
void exportList(AppContext& ctx, QWidget* parent, ExportTable table,
                const std::function<QString(const QString& path)>& logContent);

namespace ExportTexts {
inline const QString DialogTitle = QStringLiteral("松果记账本导出表格");
// The two choices every release had come first.
inline const QString Filter = QStringLiteral("XLS表格 (*.xls);;CSV表格 (*.csv);;XLSX表格 (*.xlsx)");
inline const QString Done = QStringLiteral("导出表格成功！");
inline const QString Failed = QStringLiteral("导出表格失败！");
inline const QString Cancelled = QStringLiteral("导出表格已取消。");
inline const QString LogItem = QStringLiteral("导出表格");
// The progress window, its texts and the objectNames tests find it by.
inline const QString ProgressWindow = QStringLiteral("导出进度");
inline const QString ProgressText = QStringLiteral("进度文字");
inline const QString ProgressBar = QStringLiteral("进度条");
inline const QString CancelButton = QStringLiteral("取消导出");
inline const QString Cancelling = QStringLiteral("正在取消导出……");
// "正在导出 1,000 行到“账目.xls”" and "已完成 45%".
QString progressTitle(qint64 rows, const QString& fileName);
QString progressDone(qint64 done, qint64 total);
}  // namespace ExportTexts
