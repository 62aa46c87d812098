/*
 * Wraps the layout's items into left- or right-aligned rows. One pass, arrange, both measures the
 * height a width needs and, when asked, sets each item's geometry, so heightForWidth and
 * setGeometry break rows at the same places. Items that report empty are skipped everywhere.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// The layout owns its items; takeAt(0) shifts the rest down and returns null once the list is
// empty, which ends the loop.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        width += s.width();
        height = qMax(height, s.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    return {width + qMax(0, shown - 1) * spacing() + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    // The widest item alone on its row.
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    int y = area.top();
    QList<QLayoutItem*> row;
    int rowWidth = 0;
    int rowHeight = 0;
    auto placeRow = [&] {
        if (row.isEmpty()) return;
        if (apply) {
            // With right alignment the row starts so its last item ends at the area's right edge;
            // right() is left plus width minus one, hence the +1. With area left 0, width 100 and
            // a row 60 wide, x starts at 40.
            int x = alignRight_ ? area.right() + 1 - rowWidth : area.left();
            for (QLayoutItem* item : row) {
                const QSize s = item->sizeHint();
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - s.height()) / 2), s));
                x += s.width() + gap;
            }
        }
        y += rowHeight + gap;
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // A row breaks only when it already holds an item, so an item wider than the area still
        // gets a row of its own.
        if (!row.isEmpty() && rowWidth + gap + s.width() > area.width()) placeRow();
        rowWidth += (row.isEmpty() ? 0 : gap) + s.width();
        rowHeight = qMax(rowHeight, s.height());
        row << item;
    }
    placeRow();
    // y has stepped past one gap too many; two rows 30 high with gap 8 leave y at top+76, so the
    // height used is 68. With no visible items y never moves and only the margins count.
    const int used = y == area.top() ? 0 : y - gap - area.top();
    return used + contentsMargins().top() + contentsMargins().bottom();
}
