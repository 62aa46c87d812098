/*
 * Builds PDF reports from blocks. Each block reports its height for a given width and later draws
 * into a rectangle of that height. The factory functions wrap the private block classes in shared
 * pointers, and column, row, box and table rows nest them. Document owns a QPdfWriter that writes
 * into a memory buffer, with a painter over it. It places blocks top to bottom by advancing y_,
 * starts a new page when a block would pass the page height, and repeats a table's header on every
 * page. Heights are computed again at draw time, so measuring and drawing must give the same
 * numbers.
 */
#include "services/report_pdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace pdf {

QFont font(qreal pointSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    // The page has one device unit per point, so a pixel size is a point size on any device
    // (the layout measures and the PDF draws at the same size).
    f.setPixelSize(std::max(1, qRound(pointSize)));
    f.setBold(bold);
    f.setKerning(true);
    // No ligatures: a viewer's search and copy must find "fiado" as the letters it is made of.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

namespace {

// Hard line breaks of any convention become the layout's own line separator.
QString withLineSeparators(QString text)
{
    // CRLF is replaced first so it becomes one break, not two. Then a lone CR, and finally every
    // LF, become QChar::LineSeparator.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return text;
}

// Text made of several runs, each with its own font and colour, laid out as one wrapped paragraph.
class RunsBlock : public Block {
public:
    RunsBlock(QList<Run> runs, Qt::Alignment align) : runs_(std::move(runs)), align_(align) {}

    qreal height(qreal width, QPaintDevice* device) const override
    {
        // Both height and draw lay the text out afresh at the same width, so the measured height
        // matches what is drawn.
        QTextLayout layout;
        return lay(layout, width, device);
    }

    void draw(QPainter& painter, const QRectF& rect) const override
    {
        QTextLayout layout;
        lay(layout, rect.width(), painter.device());
        painter.save();
        // The pen takes the first run's colour. Each run's own colour comes from the foreground in
        // its format range.
        painter.setPen(runs_.isEmpty() ? QColor(Qt::black) : runs_.first().color);
        layout.draw(&painter, rect.topLeft());
        painter.restore();
    }

private:
    // Joins the runs and records each one's start and length as a format range over the joined
    // text. It then breaks lines at the width and returns their total height. Example: runs
    // "Total: " and "12" give ranges (0,7) and (7,2).
    qreal lay(QTextLayout& layout, qreal width, QPaintDevice* device) const
    {
        QString all;
        QList<QTextLayout::FormatRange> formats;
        for (const Run& run : runs_) {
            const QString part = withLineSeparators(run.text);
            QTextLayout::FormatRange range;
            range.start = int(all.size());
            range.length = int(part.size());
            range.format.setFont(run.font);
            range.format.setForeground(run.color);
            formats.append(range);
            all += part;
        }
        layout.setText(all);
        Q_UNUSED(device);
        // The layout's base font is the first run's font, or a 10-point font when there are no
        // runs.
        layout.setFont(runs_.isEmpty() ? font(10) : runs_.first().font);
        layout.setFormats(formats);
        QTextOption option(align_);
        // A word longer than the width is broken inside the word, so every line keeps to the
        // width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width at or below zero is raised to 1 point for every line.
            line.setLineWidth(std::max<qreal>(width, 1));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // Rounded up to whole points. Example: two lines of 11.6 give 23.2, returned as 24.
        return std::ceil(y);
    }

    QList<Run> runs_;
    Qt::Alignment align_;
};

class SpacerBlock : public Block {
public:
    explicit SpacerBlock(qreal h) : h_(h) {}
    qreal height(qreal, QPaintDevice*) const override { return h_; }
    void draw(QPainter&, const QRectF&) const override {}

private:
    qreal h_;
};

class RuleBlock : public Block {
public:
    RuleBlock(qreal thickness, QColor color) : thickness_(thickness), color_(color) {}
    // The rule is drawn centred in its rectangle, so it has 4 points of space above and 4 below.
    qreal height(qreal, QPaintDevice*) const override { return thickness_ + 8; }
    void draw(QPainter& painter, const QRectF& rect) const override
    {
        painter.fillRect(QRectF(rect.left(), rect.center().y() - thickness_ / 2, rect.width(), thickness_), color_);
    }

private:
    qreal thickness_;
    QColor color_;
};

// Scales the image to fit a w_ by h_ box, keeping its proportions, and centres it in that box at
// the rectangle's left edge. A null image draws nothing but still takes its height.
class ImageBlock : public Block {
public:
    ImageBlock(QImage image, qreal w, qreal h) : image_(std::move(image)), w_(w), h_(h) {}
    qreal height(qreal, QPaintDevice*) const override { return h_; }
    void draw(QPainter& painter, const QRectF& rect) const override
    {
        if (image_.isNull()) return;
        // Example: a 200x100 image in a 100x100 box becomes 100x50, placed 25 points down.
        QSizeF size = QSizeF(image_.size()).scaled(QSizeF(w_, h_), Qt::KeepAspectRatio);
        const QRectF target(rect.left() + (w_ - size.width()) / 2, rect.top() + (h_ - size.height()) / 2,
                            size.width(), size.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        painter.restore();
    }

private:
    QImage image_;
    qreal w_;
    qreal h_;
};

// A horizontal bar split into parts whose widths are proportional to their values.
class BarBlock : public Block {
public:
    BarBlock(QList<std::pair<qreal, QColor>> parts, qreal h, qreal radius)
        : parts_(std::move(parts)), h_(h), radius_(radius) {}
    qreal height(qreal, QPaintDevice*) const override { return h_; }
    void draw(QPainter& painter, const QRectF& rect) const override
    {
        // Negative values count as zero, and nothing is drawn when the sum is zero or less.
        // Example: parts 3 and 1 on a 200-point bar give widths 150 and 50.
        qreal sum = 0;
        for (const auto& part : parts_) sum += std::max<qreal>(part.first, 0);
        if (sum <= 0) return;
        const QRectF bar(rect.left(), rect.top(), rect.width(), h_);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The rounded clip trims the outer corners of the first and last parts. A radius of 0
        // leaves the corners square.
        if (radius_ > 0) {
            QPainterPath clip;
            clip.addRoundedRect(bar, radius_, radius_);
            painter.setClipPath(clip);
        }
        qreal x = bar.left();
        for (const auto& part : parts_) {
            const qreal w = bar.width() * std::max<qreal>(part.first, 0) / sum;
            painter.fillRect(QRectF(x, bar.top(), w, bar.height()), part.second);
            x += w;
        }
        painter.restore();
    }

private:
    QList<std::pair<qreal, QColor>> parts_;
    qreal h_;
    qreal radius_;
};

// Frames a child with a rounded border and a fill. The child gets the width less twice the
// padding, and the box adds twice the padding to the child's height.
class BoxBlock : public Block {
public:
    BoxBlock(BlockPtr child, qreal padding, qreal radius, QColor border, QColor fill)
        : child_(std::move(child)), padding_(padding), radius_(radius), border_(border), fill_(fill) {}
    qreal height(qreal width, QPaintDevice* device) const override
    {
        return child_->height(width - 2 * padding_, device) + 2 * padding_;
    }
    void draw(QPainter& painter, const QRectF& rect) const override
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border_, 0.75));
        painter.setBrush(fill_);
        // The rectangle is inset by half the 0.75 pen width, so the whole stroke stays inside the
        // block's rectangle.
        painter.drawRoundedRect(rect.adjusted(0.375, 0.375, -0.375, -0.375), radius_, radius_);
        painter.restore();
        child_->draw(painter, rect.adjusted(padding_, padding_, -padding_, -padding_));
    }

private:
    BlockPtr child_;
    qreal padding_;
    qreal radius_;
    QColor border_;
    QColor fill_;
};

// Stacks children top to bottom at the full width, with spacing between them but none after the
// last.
class ColumnBlock : public Block {
public:
    ColumnBlock(QList<BlockPtr> children, qreal spacing) : children_(std::move(children)), spacing_(spacing) {}
    qreal height(qreal width, QPaintDevice* device) const override
    {
        qreal h = 0;
        for (const BlockPtr& child : children_) h += child->height(width, device);
        if (!children_.isEmpty()) h += spacing_ * qreal(children_.size() - 1);
        return h;
    }
    void draw(QPainter& painter, const QRectF& rect) const override
    {
        qreal y = rect.top();
        for (const BlockPtr& child : children_) {
            // Each child is measured again at the draw width and gets exactly its own height; the
            // height of rect is not used.
            const qreal h = child->height(rect.width(), painter.device());
            child->draw(painter, QRectF(rect.left(), y, rect.width(), h));
            y += h + spacing_;
        }
    }

private:
    QList<BlockPtr> children_;
    qreal spacing_;
};

class RowBlock : public Block {
public:
    RowBlock(QList<RowItem> items, qreal spacing, Qt::Alignment vertical)
        : items_(std::move(items)), spacing_(spacing), vertical_(vertical) {}
    qreal height(qreal width, QPaintDevice* device) const override
    {
        // The row is as tall as its tallest item at the width that item is given.
        const QList<qreal> widths = widthsFor(width);
        qreal h = 0;
        for (int i = 0; i < items_.size(); ++i) h = std::max(h, items_[i].block->height(widths[i], device));
        return h;
    }
    void draw(QPainter& painter, const QRectF& rect) const override
    {
        const QList<qreal> widths = widthsFor(rect.width());
        qreal x = rect.left();
        for (int i = 0; i < items_.size(); ++i) {
            const qreal h = items_[i].block->height(widths[i], painter.device());
            qreal top = rect.top();
            // Items shorter than the row sit at the top unless the alignment asks for centre or
            // bottom. When both bits are set, VCenter wins.
            if (vertical_ & Qt::AlignVCenter) top += (rect.height() - h) / 2;
            else if (vertical_ & Qt::AlignBottom) top += rect.height() - h;
            items_[i].block->draw(painter, QRectF(x, top, widths[i], h));
            x += widths[i] + spacing_;
        }
    }

private:
    // Reserves the spacing between items and the fixed widths first, then shares the rest among
    // the other items in proportion to flex. Example: width 400, spacing 10, items fixed 100, flex
    // 1 and flex 3 give 120 reserved, 280 left, and flex widths 70 and 210. When no item has flex,
    // or the reserved part exceeds the width, the flexible items get 0.
    QList<qreal> widthsFor(qreal width) const
    {
        qreal fixed = spacing_ * qreal(std::max<qsizetype>(items_.size() - 1, 0));
        qreal flex = 0;
        for (const RowItem& item : items_) {
            if (item.fixedWidth > 0) fixed += item.fixedWidth;
            else flex += item.flex;
        }
        const qreal rest = std::max<qreal>(width - fixed, 0);
        QList<qreal> widths;
        for (const RowItem& item : items_)
            widths.append(item.fixedWidth > 0 ? item.fixedWidth : (flex > 0 ? rest * item.flex / flex : 0));
        return widths;
    }

    QList<RowItem> items_;
    qreal spacing_;
    Qt::Alignment vertical_;
};

// Colour squares with captions, flowed left to right and wrapped. Both height and draw go through
// place, so they always agree.
class LegendBlock : public Block {
public:
    LegendBlock(QList<std::pair<QColor, QString>> entries, QFont font, qreal square)
        : entries_(std::move(entries)), font_(std::move(font)), square_(square) {}

    qreal height(qreal width, QPaintDevice* device) const override
    {
        return place(width, device, nullptr, QPointF());
    }
    void draw(QPainter& painter, const QRectF& rect) const override
    {
        place(rect.width(), painter.device(), &painter, rect.topLeft());
    }

private:
    // Lays the entries out left to right, wrapping; paints them when a painter is given.
    qreal place(qreal width, QPaintDevice* device, QPainter* painter, QPointF origin) const
    {
        Q_UNUSED(device);
        const QFont& f = font_;
        const QFontMetricsF metrics(f);
        // A line is as tall as the larger of the text height and the square, plus 3 points.
        const qreal lineHeight = std::max(metrics.height(), square_) + 3;
        const qreal gap = 4, entrySpacing = 12;
        qreal x = 0, y = 0;
        for (const auto& [color, caption] : entries_) {
            // A caption stays on one line here; the table above shows the name in full.
            QString oneLine = withLineSeparators(caption);
            oneLine.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
            // Each caption is elided to fit on a line by itself after its square, so no single
            // entry needs more than one line.
            const qreal maxText = std::max<qreal>(width - square_ - gap, 1);
            const QString shown = metrics.elidedText(oneLine, Qt::ElideRight, maxText);
            const qreal entryWidth = square_ + gap + metrics.horizontalAdvance(shown);
            // An entry that would pass the right edge moves to a new line, unless it is the first
            // entry on its line.
            if (x > 0 && x + entryWidth > width) {
                x = 0;
                y += lineHeight;
            }
            if (painter) {
                const qreal top = origin.y() + y;
                // The square is centred vertically on the text line's height.
                painter->fillRect(QRectF(origin.x() + x, top + (metrics.height() - square_) / 2, square_, square_),
                                  color);
                painter->save();
                painter->setFont(f);
                painter->setPen(QColor(0x42, 0x42, 0x42));
                painter->drawText(QPointF(origin.x() + x + square_ + gap, top + metrics.ascent()), shown);
                painter->restore();
            }
            x += entryWidth + entrySpacing;
        }
        // With no entries the legend takes no height; otherwise the last line counts in full.
        return entries_.isEmpty() ? 0 : y + lineHeight;
    }

    QList<std::pair<QColor, QString>> entries_;
    QFont font_;
    qreal square_;
};

// One row of a grid table.
class TableRowBlock : public Block {
public:
    // Each cell becomes a text block. Header cells are bold and centred; body cells use their
    // column's alignment, or left when the column has none.
    TableRowBlock(QStringList cells, QList<qreal> widths, QList<Qt::Alignment> alignments, qreal fontSize,
                  bool header)
        : widths_(std::move(widths)), header_(header)
    {
        const QFont f = font(fontSize, header);
        for (int i = 0; i < cells.size(); ++i) {
            const Qt::Alignment align =
                header ? Qt::AlignHCenter : (i < alignments.size() ? alignments[i] : Qt::AlignLeft);
            cells_.append(text(cells[i], f, QColor(0x21, 0x21, 0x21), align));
        }
    }

    qreal height(qreal width, QPaintDevice* device) const override
    {
        // The row is as tall as its tallest cell plus padding. Cell text wraps within the column
        // width less kPadding on each side.
        const QList<qreal> widths = columnWidths(width);
        qreal h = 0;
        for (int i = 0; i < cells_.size(); ++i)
            h = std::max(h, cells_[i]->height(widths[i] - 2 * kPadding, device));
        return h + 2 * kPadding;
    }

    void draw(QPainter& painter, const QRectF& rect) const override
    {
        const QList<qreal> widths = columnWidths(rect.width());
        painter.save();
        // The header background is filled first, so the cell borders are drawn over it.
        if (header_) painter.fillRect(rect, QColor(0xEE, 0xEE, 0xEE));
        painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 0.5));
        painter.setBrush(Qt::NoBrush);
        qreal x = rect.left();
        for (int i = 0; i < cells_.size(); ++i) {
            const QRectF cell(x, rect.top(), widths[i], rect.height());
            painter.drawRect(cell);
            const QRectF inner = cell.adjusted(kPadding, kPadding, -kPadding, -kPadding);
            const qreal h = cells_[i]->height(inner.width(), painter.device());
            // Each cell's text is centred vertically within the cell, since a cell may be shorter
            // than the tallest in the row.
            cells_[i]->draw(painter, QRectF(inner.left(), inner.top() + (inner.height() - h) / 2, inner.width(), h));
            x += widths[i];
        }
        painter.restore();
    }

private:
    static constexpr qreal kPadding = 5;

    // Treats widths_ as relative weights and scales them to the row width; a column without a
    // weight counts as 1. Example: weights 2 and 1 and a third column without one, on 400 points,
    // give 200, 100 and 100.
    QList<qreal> columnWidths(qreal width) const
    {
        qreal sum = 0;
        for (int i = 0; i < cells_.size(); ++i) sum += i < widths_.size() ? widths_[i] : 1;
        QList<qreal> widths;
        for (int i = 0; i < cells_.size(); ++i)
            widths.append(width * (i < widths_.size() ? widths_[i] : 1) / (sum > 0 ? sum : 1));
        return widths;
    }

    QList<BlockPtr> cells_;
    QList<qreal> widths_;
    bool header_;
};

} // namespace

BlockPtr text(const QString& text, const QFont& font, const QColor& color, Qt::Alignment align)
{
    return std::make_shared<RunsBlock>(QList<Run>{Run{text, font, color}}, align);
}

BlockPtr runs(const QList<Run>& runs, Qt::Alignment align) { return std::make_shared<RunsBlock>(runs, align); }

BlockPtr spacer(qreal height) { return std::make_shared<SpacerBlock>(height); }

BlockPtr rule(qreal thickness, const QColor& color) { return std::make_shared<RuleBlock>(thickness, color); }

BlockPtr image(const QImage& image, qreal width, qreal height)
{
    return std::make_shared<ImageBlock>(image, width, height);
}

BlockPtr bar(const QList<std::pair<qreal, QColor>>& parts, qreal height, qreal radius)
{
    return std::make_shared<BarBlock>(parts, height, radius);
}

BlockPtr box(BlockPtr child, qreal padding, qreal radius, const QColor& border, const QColor& fill)
{
    return std::make_shared<BoxBlock>(std::move(child), padding, radius, border, fill);
}

BlockPtr column(const QList<BlockPtr>& children, qreal spacing)
{
    return std::make_shared<ColumnBlock>(children, spacing);
}

BlockPtr row(const QList<RowItem>& items, qreal spacing, Qt::Alignment vertical)
{
    return std::make_shared<RowBlock>(items, spacing, vertical);
}

BlockPtr legend(const QList<std::pair<QColor, QString>>& entries, const QFont& font, qreal square)
{
    return std::make_shared<LegendBlock>(entries, font, square);
}

// The writer draws into the in-memory buffer, and the painter draws through the writer. They are
// created in that order, and the painter is active on the first page from construction onward.
Document::Document(const QString& title)
    : buffer_(std::make_unique<QBuffer>())
{
    buffer_->open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(buffer_.get());
    writer_->setTitle(title);
    writer_->setCreator(QStringLiteral("Caxora"));
    // One device unit is one point.
    writer_->setResolution(72);
    // Letter portrait with one-inch margins. The writer's width() and height() then give the area
    // inside the margins, which is the space that width_ and y_ measure.
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                       QMarginsF(72, 72, 72, 72), QPageLayout::Point));
    painter_ = std::make_unique<QPainter>(writer_.get());
    width_ = writer_->width();
    pageHeight_ = writer_->height();
}

Document::~Document()
{
    // Ends the painter only if finish has not already done so.
    if (painter_ && painter_->isActive()) painter_->end();
}

QPaintDevice* Document::device() const { return writer_.get(); }

void Document::newPage()
{
    writer_->newPage();
    y_ = 0;
}

// A block that would pass the page bottom moves to a new page, unless it already starts one.
// keepNext reserves room for whatever follows, so a heading is not left alone at the bottom.
// Example: a 648-point page, y_ 600, h 30 and keepNext 20 total 650, so a new page starts.
void Document::add(const BlockPtr& block, qreal spaceAfter, qreal keepNext)
{
    const qreal h = block->height(width_, writer_.get());
    if (y_ > 0 && y_ + h + keepNext > pageHeight_) newPage();
    block->draw(*painter_, QRectF(0, y_, width_, h));
    y_ += h + spaceAfter;
}

void Document::addTable(const Table& table, qreal spaceAfter)
{
    const auto header = std::make_shared<TableRowBlock>(table.headers, table.widths, table.alignments,
                                                        table.fontSize, true);
    const qreal headerHeight = header->height(width_, writer_.get());
    auto place = [&](const BlockPtr& block, qreal h) {
        block->draw(*painter_, QRectF(0, y_, width_, h));
        y_ += h;
    };

    // The header stays with the first row.
    qreal firstRow = 0;
    QList<std::shared_ptr<TableRowBlock>> rows;
    for (const QStringList& cells : table.rows)
        rows.append(std::make_shared<TableRowBlock>(cells, table.widths, table.alignments, table.fontSize, false));
    if (!rows.isEmpty()) firstRow = rows.first()->height(width_, writer_.get());
    // The header and the first row must fit together; otherwise the table starts on a new page,
    // unless the current page is still empty.
    if (y_ > 0 && y_ + headerHeight + firstRow > pageHeight_) newPage();
    place(header, headerHeight);

    for (const auto& rowBlock : rows) {
        const qreal h = rowBlock->height(width_, writer_.get());
        // A row that does not fit goes to a new page, and the header is drawn again above it.
        if (y_ + h > pageHeight_) {
            newPage();
            place(header, headerHeight);
        }
        place(rowBlock, h);
    }
    y_ += spaceAfter;
}

QByteArray Document::finish()
{
    // Ending the painter completes the PDF in the buffer, so the bytes are read only after it
    // ends.
    painter_->end();
    buffer_->close();
    return buffer_->data();
}

} // namespace pdf
