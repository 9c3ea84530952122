#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class IniFile;

// The stored choices of the free print window: section 打印本页设置 of print.ini in the data folder, shared by
// all account books. A missing file or key, or a value out of range, gives the default.
struct PrintPageSettings {
    static constexpr auto FileName = "print.ini";

    QString title = QStringLiteral("高级表格自由打印");  // 标题
    QString titleFont = QStringLiteral("黑体,22");       // 字体: face name, comma, point size
    int paper = 1;                     // 纸型: 0 A3, 1 A4, 2 A5, 3 B4, 4 B5, 5 四开, 6 十六开, 7 三十二开
    int orientation = 1;               // 打印方向: 0 portrait, 1 landscape
    int rowsPerPage = 20;              // 行数
    int rowHeight = 100;               // 行高
    int lineStyle = 1;                 // 线型: 1 to 4
    std::optional<int> fontSize = 20;  // 字体大小: 1 to 99; stored empty when none
    bool saveSettings = false;         // 保存配置
    bool selectAll = false;            // 全选
    // 打印字段: the chosen columns by title, stored joined by "|" (no column title holds one).
    QStringList printColumns;

    static PrintPageSettings read(const QString& dataDir);
    // Writes every key of the section, keeping the rest of the file.
    static bool write(const QString& dataDir, const PrintPageSettings& settings, QString* error = nullptr);

    static PrintPageSettings fromIni(const IniFile& ini);
    void storeIn(IniFile& ini) const;

    bool operator==(const PrintPageSettings&) const = default;
};
