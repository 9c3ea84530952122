#pragma once

#include <QString>

#include <optional>

// Amounts are stored as DOUBLE yuan; sums are taken in whole fen so that a million rows add up exactly.
namespace Money {

qint64 toFen(double yuan);
double fromFen(qint64 fen);
// Rounded to cents, shortest form: 12.5, 100, -200, 0.3.
QString format(double yuan);
QString formatFen(qint64 fen);

// Amount typed by a user: empty means 0; full-width digits are accepted; anything else is no amount.
std::optional<double> parse(const QString& text);

}  // namespace Money
