#pragma once

#include "common/TableExport.h"

#include <QString>

#include <functional>

class AppContext;
class QWidget;

// 导出表格 for any list: asks for the file, writes it in the background (XLS, XLSX or CSV by the file's
// extension), then logs and tells the user. The log content is made from the chosen path. The ledger list and
// the loans list both export through here.
void exportList(AppContext& ctx, QWidget* parent, ExportTable table,
                const std::function<QString(const QString& path)>& logContent);

namespace ExportTexts {
inline const QString DialogTitle = QStringLiteral("松果记账本导出表格");
// The two choices every release had come first.
inline const QString Filter = QStringLiteral("XLS表格 (*.xls);;CSV表格 (*.csv);;XLSX表格 (*.xlsx)");
inline const QString Done = QStringLiteral("导出表格成功！");
inline const QString LogItem = QStringLiteral("导出表格");
}  // namespace ExportTexts
