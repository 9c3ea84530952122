#pragma once

#include <QDateTimeEdit>

// The record-time box of the entry windows: date and time in the stored form, with a calendar. A stored time it
// was given comes back exactly while the user leaves the box alone, even where the box cannot show it as stored
// (another layout such as 2019/03/04, or a year before the box's first).
class RecordTimeBox : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit RecordTimeBox(QWidget* parent = nullptr);

    // Shows a stored time; fallback when the text is no time the box can show.
    void setStoredText(const QString& text, const QDateTime& fallback);
    // What to store: the stored text while the box still shows what setStoredText put there; otherwise the
    // box's time as Timestamp text.
    QString timestampText() const;
    bool isChanged() const;

private:
    QString stored_;
    QDateTime shown_;
    bool hasStored_ = false;
};
