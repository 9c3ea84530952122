#pragma once

#include <QDateTime>

// "Now" for everything that asks: periods, today, backup names, the time lock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still where it is set, or runs on from there.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at = QDateTime::currentDateTime()) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    void set(const QDateTime& at) { at_ = at; }
    void advance(qint64 seconds) { at_ = at_.addSecs(seconds); }

private:
    QDateTime at_;
};
