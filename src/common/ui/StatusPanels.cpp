#include "common/ui/StatusPanels.h"

StatusPanel::StatusPanel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void StatusPanel::setFullText(const QString& text)
{
    full_ = text;
    // Screen readers read the accessible name: the whole text, not the cut one.
    setToolTip(text);
    setAccessibleName(text);
    elide();
    updateGeometry();
}

void StatusPanel::setShortText(const QString& text)
{
    short_ = text;
    elide();
}

void StatusPanel::keepWhole(bool whole)
{
    whole_ = whole;
    // A fixed policy makes the layout's minimum the hint: the whole text.
    setSizePolicy(whole ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Preferred);
    elide();
}

QSize StatusPanel::sizeHint() const
{
    // The shown text may be cut: the hint is that of the whole text.
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right(), QLabel::sizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void StatusPanel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void StatusPanel::elide()
{
    // A whole panel is given its width by the next layout; until then its text stays whole too.
    if (whole_) {
        setText(full_);
        return;
    }
    const int room = contentsRect().width();
    const QFontMetrics metrics = fontMetrics();
    const QString& shown = short_.isEmpty() || metrics.horizontalAdvance(full_) <= room ? full_ : short_;
    setText(metrics.elidedText(shown, Qt::ElideRight, room));
}

TotalsPanel::TotalsPanel(QWidget* parent) : StatusPanel(QString(), parent)
{
    keepWhole();
    hide();
}

void TotalsPanel::setTotals(const QString& text)
{
    setFullText(text);
    setVisible(!text.isEmpty());
}

void TotalsPanel::mayBeCut()
{
    keepWhole(false);
}
