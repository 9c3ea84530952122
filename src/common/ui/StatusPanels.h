#pragma once

#include <QLabel>

// A status-bar panel that gives way to its neighbours: its text is cut short with "…" when the panel is narrower,
// and the tool tip holds it whole. It asks for the width of its whole text, so a layout that lets it shrink
// (a size policy other than Ignored) cuts it only when there is no room.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    StatusPanel(const QString& text, QWidget* parent);
    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

// A status-bar panel for totals: it always gets the whole width of its text, the other panels give way to it.
// The tool tip holds the text too; the panel hides while it has none.
class TotalsPanel : public QLabel {
    Q_OBJECT
public:
    explicit TotalsPanel(QWidget* parent);
    void setTotals(const QString& text);
};
