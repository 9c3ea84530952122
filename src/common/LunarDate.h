#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Chinese lunar dates from the built-in table of lunar years 1900 to 2100.
struct LunarDate {
    int year = 0;   // lunar year number
    int month = 0;  // 1 to 12
    bool leap = false;
    int day = 0;  // 1 to 30

    // Outside the table's range: none.
    static std::optional<LunarDate> fromDate(QDate date);
    // Back to the calendar: none outside the table, for a leap month the year does not have, or a day past the
    // month's end.
    std::optional<QDate> toDate() const;
    // 29 or 30; 0 for a month the table does not have.
    static int monthLength(int year, int month, bool leap);

    QString yearName() const;   // 己亥
    QString animal() const;     // 猪
    QString monthName() const;  // 正月, 闰四月, 冬月, 腊月
    QString dayName() const;    // 初一 … 三十
    // "己亥（猪）年 正月 十三"
    QString text() const;
};

namespace LunarCaption {
// "星期天" … "星期六"
QString weekday(QDate date);
// The lunar date and the weekday, "丁未（羊）年 正月 初一 星期六"; the weekday alone outside the table.
QString caption(QDate date);
}  // namespace LunarCaption
