#pragma once

#include <QString>

#include <optional>

class Database;

enum class LoadChoice { All, Today, Yesterday, ThisMonth, Nothing };
enum class CloseChoice { MinimiseToTray, Exit, Ask };

// One account book's settings, kept as the text of its tuvo_set row in sorali_set.
struct AccountSettings {
    static constexpr int MaxGridRows = 20000;
    // The name of a book's settings row in sorali_set.
    static inline const QString RowName = QStringLiteral("tuvo_set");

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
    // False for settings that stand in for a row that could not be read: they are never written, so a failed
    // read cannot replace what the book has stored.
    bool known = true;

    // What a book works with while its stored settings are unknown: every password guard on.
    static AccountSettings unknown();

    QString toText() const;
    // Missing keys and unreadable values give their defaults.
    static AccountSettings fromText(const QString& text);

    // The book's settings; defaults when it has no row yet. Nothing when the row could not be read.
    static std::optional<AccountSettings> read(Database& db, qint64 bookId, QString* error = nullptr);
    // Replaces the book's row, inserting it the first time. The row count is capped at MaxGridRows. Refuses
    // settings that are not known.
    static bool write(Database& db, qint64 bookId, const AccountSettings& settings, QString* error = nullptr);

    bool operator==(const AccountSettings&) const = default;
};
