#pragma once

#include <QString>

class Database;

enum class LoadChoice { All, Today, Yesterday, ThisMonth, Nothing };
enum class CloseChoice { MinimiseToTray, Exit, Ask };

// One account book's settings, kept as the text of its tuvo_set row in sorali_set.
struct AccountSettings {
    static constexpr int MaxGridRows = 20000;

    int gridRows = 50;                            // 表格行数
    LoadChoice loadOnLogin = LoadChoice::Today;   // 加载方式
    LoadChoice loadAfterAdd = LoadChoice::Today;  // 加载方式2
    bool guardEdit = false;                       // m1
    bool guardDelete = false;                     // m2
    bool guardCompareChart = false;               // m3
    bool guardItemChart = false;                  // m4
    bool guardExport = false;                     // m5
    bool lockAddTime = false;                     // m7
    bool guardPrint = false;                      // m8
    CloseChoice closeChoice = CloseChoice::Ask;   // 关闭方式
    bool backupOnClose = false;                   // 是否备份

    QString toText() const;
    // Missing keys and unreadable values give their defaults.
    static AccountSettings fromText(const QString& text);

    static AccountSettings read(Database& db, qint64 bookId);
    // Replaces the book's row, inserting it the first time. The row count is capped at MaxGridRows.
    static bool write(Database& db, qint64 bookId, const AccountSettings& settings);

    bool operator==(const AccountSettings&) const = default;
};
