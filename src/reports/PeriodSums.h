#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class Database;

// Income and expense of one book period by period, for the comparison charts and the list under them.
// Every function is safe on a worker thread.
namespace PeriodSums {

inline const QString OpenLogItem = QStringLiteral("查看对比图表");  // written with empty content
inline const QString AllCategories = QStringLiteral("全部");

enum class View { Daily, Monthly, Quarterly, Yearly };

struct Choice {
    View view = View::Daily;
    int year = 0;   // daily, monthly and quarterly views
    int month = 1;  // daily view
    // Yearly view: the years the year list offers, both inclusive.
    int firstYear = 0;
    int lastYear = 0;
    QString category;  // AllCategories or empty: every category; otherwise lb equal to it exactly
};

struct Period {
    QString label;  // 5日, 5月, 第2季度, 2026年
    qint64 incomeFen = 0;
    qint64 expenseFen = 0;
};

// Every period of the view in order, those without records at 0.
struct Figures {
    bool ok = false;
    QString error;
    std::vector<Period> periods;
};
Figures build(Database& db, qint64 bookId, const Choice& choice);
// The statement build() runs, for the benchmarks: values book id, first day start, last day end, the category.
// byDay: over the sums the search index keeps, with the first and the last date ("yyyy-MM-dd") in place of the
// day's start and end.
QString sumStatement(View view, bool oneCategory, bool byDay = false);

// What the selectors offer: the years from the book's oldest to its newest record, reaching to
// currentYear, and the categories its records use.
struct Choices {
    bool ok = false;
    QString error;
    int firstYear = 0;
    int lastYear = 0;
    QStringList categories;  // without AllCategories, which the list shows first
};
Choices choices(Database& db, qint64 bookId, int currentYear);

// The list under the chart: one column per period, rows 收入, 支出 and 结余, a 合计 column at the end.
struct Table {
    QStringList header;  // 类别, the period labels, 合计
    QList<QStringList> rows;
};
Table table(const Figures& figures);

// The maximum scale: whole yuan, 0 to ScaleLimit.
inline constexpr int ScaleLimit = 10'000'000;
inline constexpr int AxisSteps = 10;
inline constexpr int BarChartInitialMaximum = 10000;
inline constexpr int CurveChartInitialMaximum = 100;
inline const QStringList ScaleItems{QStringLiteral("1000"),    QStringLiteral("5000"),    QStringLiteral("10000"),
                                    QStringLiteral("30000"),   QStringLiteral("50000"),   QStringLiteral("100000"),
                                    QStringLiteral("1000000"), QStringLiteral("10000000")};
// The typed or chosen text: a fraction rounds up to whole yuan, the value is limited to 0..ScaleLimit;
// text that is no number gives fallback.
int scaleFromText(const QString& text, int fallback);
// The top of the value axis in yuan. A scale of 0 would flatten every bar, so it fits the axis to the
// largest figure instead: rounded up to 1, 2 or 5 times a power of ten, at least AxisSteps.
qint64 axisMaximum(int scale, const Figures& figures);
qint64 roundedUpMaximum(qint64 largestFen);

}  // namespace PeriodSums
