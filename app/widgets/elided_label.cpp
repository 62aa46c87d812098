/*
 * Keeps the full text apart from the shown text and re-elides it to the current contents width on
 * each text change or resize, so the tooltip and accessible name always carry the whole string.
 */
#include "widgets/elided_label.h"

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    setToolTip(text);
    setAccessibleName(text);
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 4, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    const int available = contentsRect().width();
    // Before the first layout the width can be zero; the full text is shown then instead of an
    // empty elision.
    setText(available > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, available) : full_);
}
