/*
 * Tests amounts, which take three forms: typed text, whole fen in a `qint64`, and a stored double
 * equal to fen / 100. `Money::parse` turns text into fen and refuses anything that is not an exact
 * decimal within `MaxFen`. `toFen` rounds a stored double to fen, with a half rounding away from
 * zero. `format` prints a stored double. `Money::Total` sums in fen while it can and carries on as
 * a double otherwise, and `isExact` tells which case applies. The `GridBatch` tests check a grid
 * of text cells against column descriptions: they expect either the first problem with its row and
 * column, or the filled rows with their trimmed texts and fen.
 */
#include "common/GridBatch.h"
#include "common/Money.h"

#include <QTest>

#include <cmath>
#include <limits>

// `Problem` is a column type of the batch test data, so it must be a registered metatype.
Q_DECLARE_METATYPE(GridBatch::Problem)

namespace {

// Infinity and NaN can only come in as stored doubles, never as parsed text.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One amount column and one text column, as a grid would hold them.
QList<GridBatch::Column> incomeAndNote()
{
    // The income column is an amount that is not required and has no word list; the note column is
    // plain optional text.
    return {{QStringLiteral("收入"), true, false, {}}, {QStringLiteral("备注"), false, false, {}}};
}

}  // namespace

class MoneyTest : public QObject {
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void storedDoublesRoundAsTheirDecimals_data();
    void storedDoublesRoundAsTheirDecimals();
    void formatting_data();
    void formatting();
    void totals_data();
    void totals();
    void parsedAmountsGoBackExactly();
    void aMillionOfTheLargestAddUpExactly();

    void batchCheck_data();
    void batchCheck();
    void batchKeepsRowsTextsAndFen();
    void editFieldsAreOneRow();
};

void MoneyTest::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("fen");

    // Empty text and text made only of blanks parse as 0 fen, not as failures.
    QTest::newRow("empty is 0") << QString() << true << qint64(0);
    QTest::newRow("blanks are 0") << u"  \t"_qs << true << qint64(0);
    QTest::newRow("whole") << u"12"_qs << true << qint64(1200);
    QTest::newRow("blanks around, ideographic space") << u" 12.5\u3000"_qs << true << qint64(1250);
    QTest::newRow("two decimals") << u"0.07"_qs << true << qint64(7);
    // The expected fen are the exact decimal values: 1.01 gives 101 and 4.35 gives 435, with no
    // rounding error from binary fractions.
    QTest::newRow("no binary rounding 1.01") << u"1.01"_qs << true << qint64(101);
    QTest::newRow("no binary rounding 4.35") << u"4.35"_qs << true << qint64(435);
    // Digits past the cents are accepted only if they are zeros: 1.500 is 150 fen, while 1.005 is
    // refused.
    QTest::newRow("trailing zeros beyond cents") << u"1.500"_qs << true << qint64(150);
    QTest::newRow("point first") << u".5"_qs << true << qint64(50);
    QTest::newRow("point last") << u"5."_qs << true << qint64(500);
    QTest::newRow("leading zeros") << u"007.10"_qs << true << qint64(710);
    QTest::newRow("plus") << u"+3"_qs << true << qint64(300);
    QTest::newRow("minus") << u"-3.25"_qs << true << qint64(-325);
    QTest::newRow("minus zero is 0") << u"-0"_qs << true << qint64(0);
    QTest::newRow("minus zero point zero") << u"-0.00"_qs << true << qint64(0);
    QTest::newRow("full-width digits") << u"１２"_qs << true << qint64(1200);
    QTest::newRow("full-width point and sign") << u"－１２．５"_qs << true << qint64(-1250);
    QTest::newRow("ideographic full stop") << u"３。５"_qs << true << qint64(350);
    // The largest accepted text, 9999999999.99, is exactly `MaxFen`.
    QTest::newRow("largest") << u"9999999999.99"_qs << true << Money::MaxFen;
    QTest::newRow("largest negative") << u"-9999999999.99"_qs << true << -Money::MaxFen;

    // A non-zero third decimal is refused rather than rounded.
    QTest::newRow("third decimal 1.005") << u"1.005"_qs << false << qint64(0);
    QTest::newRow("third decimal 0.145") << u"0.145"_qs << false << qint64(0);
    QTest::newRow("third decimal 2.675") << u"2.675"_qs << false << qint64(0);
    QTest::newRow("comma as point") << u"0,5"_qs << false << qint64(0);
    QTest::newRow("thousands commas") << u"1,2,3"_qs << false << qint64(0);
    QTest::newRow("full-width comma") << u"12，5"_qs << false << qint64(0);
    QTest::newRow("ideographic comma") << u"12、5"_qs << false << qint64(0);
    // 10000000000 yuan is 1000000000000 fen, one fen past `MaxFen`.
    QTest::newRow("beyond the cap") << u"10000000000"_qs << false << qint64(0);
    QTest::newRow("beyond the cap by a fen") << u"10000000000.00"_qs << false << qint64(0);
    QTest::newRow("very long") << QString(40, u'9') << false << qint64(0);
    QTest::newRow("exponent") << u"1e3"_qs << false << qint64(0);
    QTest::newRow("1.23e13") << u"1.23e13"_qs << false << qint64(0);
    QTest::newRow("inf") << u"inf"_qs << false << qint64(0);
    QTest::newRow("nan") << u"nan"_qs << false << qint64(0);
    QTest::newRow("hex") << u"0x10"_qs << false << qint64(0);
    QTest::newRow("two points") << u"1.2.3"_qs << false << qint64(0);
    QTest::newRow("point alone") << u"."_qs << false << qint64(0);
    QTest::newRow("sign alone") << u"-"_qs << false << qint64(0);
    QTest::newRow("two signs") << u"+-1"_qs << false << qint64(0);
    QTest::newRow("sign after") << u"1-"_qs << false << qint64(0);
    QTest::newRow("blank inside") << u"1 000"_qs << false << qint64(0);
    QTest::newRow("unit") << u"12元"_qs << false << qint64(0);
    // Only ASCII and full-width digits are accepted; digits from other scripts are refused.
    QTest::newRow("other digits") << u"١٢"_qs << false << qint64(0);
}

void MoneyTest::parsing()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, fen);
    const std::optional<qint64> parsed = Money::parse(text);
    QCOMPARE(parsed.has_value(), ok);
    // The fen are only compared when parsing is expected to succeed.
    if (ok)
        QCOMPARE(*parsed, fen);
}

void MoneyTest::storedDoublesRoundAsTheirDecimals_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("within");
    QTest::addColumn<qint64>("fen");

    // The doubles of these lie just below the half fen; they round as the decimals they were typed as.
    QTest::newRow("1.005") << 1.005 << true << qint64(101);
    QTest::newRow("0.145") << 0.145 << true << qint64(15);
    QTest::newRow("2.675") << 2.675 << true << qint64(268);
    // An exact half rounds away from zero: 0.125 is 12.5 fen, which becomes 13.
    QTest::newRow("0.125 exact half") << 0.125 << true << qint64(13);
    QTest::newRow("-1.005 away from zero") << -1.005 << true << qint64(-101);
    // 9999999999.985 is half a fen below the cap, so it rounds up to `MaxFen`.
    QTest::newRow("half fen near the cap") << 9999999999.985 << true << Money::MaxFen;
    QTest::newRow("exact half, larger") << 12345678.125 << true << qint64(1234567813);
    QTest::newRow("1.0049 stays") << 1.0049 << true << qint64(100);
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet it still gives 30 fen.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << true << qint64(30);
    QTest::newRow("minus zero") << -0.0 << true << qint64(0);
    QTest::newRow("largest") << 9999999999.99 << true << Money::MaxFen;
    // This would round to `MaxFen` + 1, so no fen are returned.
    QTest::newRow("half fen past the largest") << 9999999999.995 << false << qint64(0);
    QTest::newRow("1.23e13") << 1.23e13 << false << qint64(0);
    QTest::newRow("1e308") << 1e308 << false << qint64(0);
    QTest::newRow("-1e308") << -1e308 << false << qint64(0);
    QTest::newRow("inf") << Inf << false << qint64(0);
    QTest::newRow("nan") << NaN << false << qint64(0);
}

void MoneyTest::storedDoublesRoundAsTheirDecimals()
{
    QFETCH(double, stored);
    QFETCH(bool, within);
    QFETCH(qint64, fen);
    const std::optional<qint64> got = Money::toFen(stored);
    QCOMPARE(got.has_value(), within);
    if (within)
        QCOMPARE(*got, fen);
}

void MoneyTest::formatting_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("text");

    // Trailing zeros are dropped: 100.0 prints as "100" and 12.5 as "12.5".
    QTest::newRow("whole") << 100.0 << u"100"_qs;
    QTest::newRow("one decimal") << 12.5 << u"12.5"_qs;
    QTest::newRow("negative") << -200.0 << u"-200"_qs;
    QTest::newRow("no binary noise") << 0.1 + 0.2 << u"0.3"_qs;
    QTest::newRow("cents") << 0.07 << u"0.07"_qs;
    QTest::newRow("rounded 1.005") << 1.005 << u"1.01"_qs;
    QTest::newRow("rounded 0.145") << 0.145 << u"0.15"_qs;
    QTest::newRow("rounded 2.675") << 2.675 << u"2.68"_qs;
    // 0.004 is less than half a fen, so it rounds to 0 and prints as "0".
    QTest::newRow("below a half fen") << 0.004 << u"0"_qs;
    QTest::newRow("largest") << 9999999999.99 << u"9999999999.99"_qs;
    // Values past the cap are printed as the double they are, in exponent form, not as fen.
    QTest::newRow("1.23e13 as stored") << 1.23e13 << u"1.23e+13"_qs;
    QTest::newRow("1e308 as stored") << 1e308 << u"1e+308"_qs;
    QTest::newRow("-1e308 as stored") << -1e308 << u"-1e+308"_qs;
    QTest::newRow("inf as stored") << Inf << u"inf"_qs;
    QTest::newRow("-inf as stored") << -Inf << u"-inf"_qs;
    QTest::newRow("nan as stored") << NaN << u"nan"_qs;
}

void MoneyTest::formatting()
{
    QFETCH(double, stored);
    QFETCH(QString, text);
    QCOMPARE(Money::format(stored), text);
}

void MoneyTest::totals_data()
{
    QTest::addColumn<QList<double>>("income");
    QTest::addColumn<QList<double>>("expense");
    QTest::addColumn<QString>("incomeText");
    QTest::addColumn<QString>("balanceText");
    QTest::addColumn<bool>("exact");

    QTest::newRow("nothing") << QList<double>{} << QList<double>{} << u"0"_qs << u"0"_qs << true;
    QTest::newRow("cents add up") << QList<double>{0.1, 0.2} << QList<double>{0.3} << u"0.3"_qs << u"0"_qs << true;
    // Expenses are given as negative values, and the balance is income minus expense:
    // 9999999999.99 − (−9999999999.99) = 19999999999.98. This is past the cap for a single amount,
    // yet the sum stays exact.
    QTest::newRow("largest both sides") << QList<double>{9999999999.99} << QList<double>{-9999999999.99}
                                        << u"9999999999.99"_qs << u"19999999999.98"_qs << true;
    // Values beyond the cap come from old files: they are carried as doubles, and the totals show them so.
    QTest::newRow("1e308 in the sum") << QList<double>{100, 1e308} << QList<double>{50} << u"1e+308"_qs << u"1e+308"_qs
                                      << false;
    QTest::newRow("1.23e13 in the sum") << QList<double>{1.23e13, 0.5} << QList<double>{} << u"12300000000000.5"_qs
                                        << u"12300000000000.5"_qs << false;
    // The balance comes back to 12.5, but it stays inexact because a value past the cap went into
    // it.
    QTest::newRow("beyond the cap cancels out")
        << QList<double>{1.23e13, 12.5} << QList<double>{1.23e13} << u"12300000000012.5"_qs << u"12.5"_qs << false;
    QTest::newRow("inf") << QList<double>{Inf} << QList<double>{} << u"inf"_qs << u"inf"_qs << false;
    // A NaN makes both the total and the balance print "nan".
    QTest::newRow("nan") << QList<double>{1, NaN} << QList<double>{} << u"nan"_qs << u"nan"_qs << false;
}

void MoneyTest::totals()
{
    QFETCH(QList<double>, income);
    QFETCH(QList<double>, expense);
    QFETCH(QString, incomeText);
    QFETCH(QString, balanceText);
    QFETCH(bool, exact);

    Money::Total in;
    Money::Total out;
    for (const double v : income)
        in.add(v);
    for (const double v : expense)
        out.add(v);
    QCOMPARE(in.text(), incomeText);
    // Totals are subtracted directly, and the difference has its own text and exactness.
    QCOMPARE((in - out).text(), balanceText);
    QCOMPARE((in - out).isExact(), exact);
}

// What is stored (fen / 100 as a double) reads back as the same fen and shows as typed.
void MoneyTest::parsedAmountsGoBackExactly()
{
    const QStringList typed{u"0.01"_qs,   u"0.07"_qs,          u"1.15"_qs,          u"4.35"_qs,         u"123456.78"_qs,
                            u"-99.99"_qs, u"9999999999.99"_qs, u"8888888888.88"_qs, u"1234567890.12"_qs};
    for (const QString& text : typed) {
        // Every text in the list is valid, so the parse result is used without a check.
        const qint64 fen = *Money::parse(text);
        const double stored = Money::fromFen(fen);
        QCOMPARE(Money::toFen(stored), std::optional<qint64>(fen));
        QCOMPARE(Money::format(stored), text);
    }
    // Every cent of a wide sweep, including the last ones below the cap.
    for (qint64 fen = -100000; fen <= 100000; fen += 7)
        QCOMPARE(Money::toFen(Money::fromFen(fen)), std::optional<qint64>(fen));
    // With a step of 3 from `MaxFen` − 100000, the last value checked is `MaxFen` − 1, since
    // 100000 is not a multiple of 3.
    for (qint64 fen = Money::MaxFen - 100000; fen <= Money::MaxFen; fen += 3)
        QCOMPARE(Money::toFen(Money::fromFen(fen)), std::optional<qint64>(fen));
}

void MoneyTest::aMillionOfTheLargestAddUpExactly()
{
    Money::Total income;
    Money::Total expense;
    // The largest amount is built from typed text, as a stored value would be.
    const double largest = Money::fromFen(*Money::parse(u"9999999999.99"_qs));
    for (int i = 0; i < 1000000; ++i) {
        income.add(largest);
        expense.add(-largest);
    }
    QVERIFY(income.isExact());
    // 999999999999 fen × 1000000 is about 1.0e18, below the `qint64` limit of about 9.2e18, so the
    // total stays exact.
    QCOMPARE(income.fen(), Money::MaxFen * 1000000);
    QCOMPARE(income.text(), u"9999999999990000"_qs);
    // The difference adds the two sums of 9999999999990000 yuan together, and swapping the
    // operands only changes the sign.
    QCOMPARE((income - expense).text(), u"19999999999980000"_qs);
    QCOMPARE((expense - income).text(), u"-19999999999980000"_qs);

    // Past qint64 the sum goes on as a double instead of wrapping round.
    Money::Total huge = Money::Total::ofFen(std::numeric_limits<qint64>::max() - 5);
    huge.addFen(Money::MaxFen);
    QVERIFY(!huge.isExact());
    QVERIFY(!huge.text().startsWith(u'-'));
    // Subtracting a total near the `qint64` minimum overflows as well, and the result must still
    // be positive.
    QVERIFY(!(huge - Money::Total::ofFen(std::numeric_limits<qint64>::min() + 5)).text().startsWith(u'-'));
}

void MoneyTest::batchCheck_data()
{
    QTest::addColumn<QList<QStringList>>("grid");
    QTest::addColumn<QList<GridBatch::Column>>("columns");
    QTest::addColumn<int>("rows");  // rows that hold an entry, when the batch is fine
    QTest::addColumn<GridBatch::Problem>("problem");
    QTest::addColumn<int>("badRow");
    QTest::addColumn<int>("badColumn");

    using P = GridBatch::Problem;
    const QList<GridBatch::Column> plain = incomeAndNote();
    // Rows that are empty or hold only blanks are skipped, so there is nothing to save and no
    // problem is reported.
    QTest::newRow("empty grid") << QList<QStringList>{{}, {u" "_qs, u""_qs}} << plain << 0 << P::None << -1 << -1;
    // The middle row is skipped; the third row has a blank amount but a filled note, so it counts,
    // which gives 2 rows.
    QTest::newRow("rows with gaps") << QList<QStringList>{{u"1"_qs, u"a"_qs}, {}, {u""_qs, u"b"_qs}} << plain << 2
                                    << P::None << -1 << -1;
    // Only the first bad cell is reported (row 1, column 0), although row 2 is also bad, and no
    // rows are returned with a problem.
    QTest::newRow("first bad amount") << QList<QStringList>{{u"1"_qs}, {u"x"_qs}, {u"y"_qs}} << plain << 0
                                      << P::NotAnAmount << 1 << 0;
    QTest::newRow("third decimal refused")
        << QList<QStringList>{{u"1.005"_qs, u"a"_qs}} << plain << 0 << P::NotAnAmount << 0 << 0;
    QTest::newRow("comma refused") << QList<QStringList>{{}, {}, {u"1,000"_qs}} << plain << 0 << P::NotAnAmount << 2
                                   << 0;
    QTest::newRow("amount in a blank row is never read")
        << QList<QStringList>{{u" "_qs, u"a"_qs}} << plain << 1 << P::None << -1 << -1;

    // Columns as the loans windows describe them: a name that must be filled, a type of two words.
    const QList<GridBatch::Column> loans{{u"名字"_qs, false, true, {}},
                                         {u"类型"_qs, false, true, {u"借出"_qs, u"借入"_qs}},
                                         {u"借款金额"_qs, true, true, {}}};
    QTest::newRow("required filled") << QList<QStringList>{{u"张三"_qs, u"借出"_qs, u"500"_qs}} << loans << 1 << P::None
                                     << -1 << -1;
    // The second row has a name but only a blank for its type, which is required, so it is
    // reported at row 1, column 1.
    QTest::newRow("required missing") << QList<QStringList>{{u"张三"_qs, u"借出"_qs, u"500"_qs}, {u"李四"_qs, u" "_qs}}
                                      << loans << 0 << P::Missing << 1 << 1;
    QTest::newRow("word not allowed") << QList<QStringList>{{u"张三"_qs, u"借钱"_qs, u"500"_qs}} << loans << 0
                                      << P::NotAllowed << 0 << 1;
    // A required amount left empty is reported as missing, while an empty amount in an optional
    // column counts as 0.
    QTest::newRow("required amount is not blank")
        << QList<QStringList>{{u"张三"_qs, u"借入"_qs, u""_qs}} << loans << 0 << P::Missing << 0 << 2;
}

void MoneyTest::batchCheck()
{
    QFETCH(QList<QStringList>, grid);
    QFETCH(QList<GridBatch::Column>, columns);
    QFETCH(int, rows);
    QFETCH(GridBatch::Problem, problem);
    QFETCH(int, badRow);
    QFETCH(int, badColumn);

    const GridBatch::Result result = GridBatch::check(grid, columns);
    QCOMPARE(result.problem, problem);
    // `ok()` must agree with the problem being `None`.
    QCOMPARE(result.ok(), problem == GridBatch::Problem::None);
    QCOMPARE(result.badRow, badRow);
    QCOMPARE(result.badColumn, badColumn);
    QCOMPARE(int(result.rows.size()), rows);
}

void MoneyTest::batchKeepsRowsTextsAndFen()
{
    // The grid starts with an empty row, has a one-cell row and a row with a negative zero, and
    // ends with the cap.
    const GridBatch::Result result = GridBatch::check(
        {{}, {u" 12.5 "_qs, u" 午餐 "_qs}, {u"９"_qs}, {u"-0"_qs, u"x"_qs}, {u"9999999999.99"_qs}}, incomeAndNote());
    QVERIFY(result.ok());
    QCOMPARE(result.rows.size(), 4);
    // `gridRow` keeps the row's index in the grid, so the first row kept is 1 because grid row 0
    // was empty.
    QCOMPARE(result.rows[0].gridRow, 1);
    // The texts are trimmed, and a text column gets 0 in its fen.
    QCOMPARE(result.rows[0].texts, (QStringList{u"12.5"_qs, u"午餐"_qs}));
    QCOMPARE(result.rows[0].fen, (QList<qint64>{1250, 0}));
    // A row shorter than the columns is filled with null strings, and the full-width "９" keeps its
    // text while its fen are 900.
    QCOMPARE(result.rows[1].texts, (QStringList{u"９"_qs, QString()}));
    QCOMPARE(result.rows[1].fen.front(), qint64(900));
    QCOMPARE(result.rows[2].fen.front(), qint64(0));
    QCOMPARE(result.rows[3].gridRow, 4);
    // 12.5 + 9 + 0 + 9999999999.99 = 10000000021.49.
    QCOMPARE(result.sum(0).text(), u"10000000021.49"_qs);
    // The message counts rows from 1, so grid row 2 is written as 第3行.
    QCOMPARE(GridBatch::notAnAmountMessage(2, u"收入"_qs), u"第3行的“收入”不是有效的金额，请改正后再保存。"_qs);

    // A full grid at the cap sums exactly; under the old cap of 1e13 yuan its fen overflowed.
    QList<QStringList> full(20000, QStringList{u"9999999999.99"_qs});
    const GridBatch::Result big = GridBatch::check(full, incomeAndNote());
    QVERIFY(big.ok());
    QCOMPARE(big.sum(0).text(), u"199999999999800"_qs);
}

void MoneyTest::editFieldsAreOneRow()
{
    // An edit window's fields are read even when all are empty: empty means 0.
    const GridBatch::Result empty = GridBatch::checkRow({QString(), QString()}, incomeAndNote());
    QVERIFY(empty.ok());
    QCOMPARE(empty.rows.size(), 1);
    QCOMPARE(empty.rows.front().fen, (QList<qint64>{0, 0}));

    // `checkRow` takes a single row that may be shorter than the columns; a bad amount reports its
    // column and returns no rows.
    const GridBatch::Result bad = GridBatch::checkRow({u"abc"_qs}, incomeAndNote());
    QCOMPARE(bad.problem, GridBatch::Problem::NotAnAmount);
    QCOMPARE(bad.badColumn, 0);
    QVERIFY(bad.rows.isEmpty());
}

// `QTEST_GUILESS_MAIN` gives a core application without widgets, which is enough for text and
// numbers.
QTEST_GUILESS_MAIN(MoneyTest)
#include "tst_money.moc"
