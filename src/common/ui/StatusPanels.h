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
    // Shown instead of the whole text where that does not fit, before anything is cut with "…": a credit line
    // without its web address says more than the address cut in two.
    void setShortText(const QString& text);
    // The panel always takes the width of its whole text; its neighbours give way.
    void keepWhole(bool whole = true);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
    QString short_;
    bool whole_ = false;
};

// A status-bar panel for totals; it hides while it has none. It always gets the whole width of its text, the
// other panels give way to it, unless mayBeCut() lets it give way too.
class TotalsPanel : public StatusPanel {
    Q_OBJECT
public:
    explicit TotalsPanel(QWidget* parent);
    void setTotals(const QString& text);
    void mayBeCut();
};
