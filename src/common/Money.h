#pragma once

#include <QString>

#include <optional>

// Amounts are stored as DOUBLE yuan; typed amounts are read and sums are taken in whole fen (qint64), so that
// no binary fraction ever rounds a typed amount and a million rows add up exactly.
namespace Money {

// The largest amount a user may type, 9,999,999,999.99 yuan: a million of them still add up exactly in qint64 fen.
inline constexpr qint64 MaxFen = 999'999'999'999;

// The fen of a stored amount, rounded half away from zero as the decimal it was typed as (1.005 is 1.01, though
// its double lies a little below); none for a value beyond MaxFen, NaN or infinite (old files may hold them).
std::optional<qint64> toFen(double yuan);
double fromFen(qint64 fen);

// Rounded to cents, shortest form: 12.5, 100, -200, 0.3. A stored value beyond MaxFen shows as it is stored,
// in its shortest form: 1e+308, inf, nan.
QString format(double yuan);
QString formatFen(qint64 fen);

// An amount typed by a user, in fen: empty means 0; full-width digits, signs and points are accepted, one leading
// sign, at most two decimals that are not zero; commas of either width, exponents, blanks inside, more than
// MaxFen and anything else are no amount. "-0" is 0.
std::optional<qint64> parse(const QString& text);

// A sum of stored amounts. Amounts within MaxFen add up exactly in fen. A value beyond it (from an old file) or a
// sum past qint64 is carried on as a double instead: the total then shows as that double does (1e+308), never
// as an overflowed integer.
class Total {
public:
    Total() = default;
    static Total ofFen(qint64 fen);

    void add(double yuan);
    void addFen(qint64 fen);
    Total operator-(const Total& other) const;

    // True while every part added up in fen; fen() is the sum then.
    bool isExact() const { return !inexact_; }
    qint64 fen() const { return fen_; }
    QString text() const;

private:
    qint64 fen_ = 0;
    double rest_ = 0;  // yuan that could not be counted in fen
    bool inexact_ = false;
};

}  // namespace Money
