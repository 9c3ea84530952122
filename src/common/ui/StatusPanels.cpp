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
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width()));
}

TotalsPanel::TotalsPanel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    hide();
}

void TotalsPanel::setTotals(const QString& text)
{
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    setVisible(!text.isEmpty());
}
