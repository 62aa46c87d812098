#pragma once

// A small flowing-page composer for the printable reports: the content is a vertical sequence
// of blocks placed on US Letter pages (72-point margins, units in points) and broken across
// pages between blocks and between table rows.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class QBuffer;
class QPaintDevice;
class QPainter;
class QPdfWriter;
class QRectF;

namespace pdf {

// The report font at a size in points: it is embedded in the file and covers Spanish accents
// and signs.
QFont font(qreal pointSize, bool bold = false);

class Block {
public:
    virtual ~Block() = default;
    // The height the block needs at this width, measured for the given device.
    virtual qreal height(qreal width, QPaintDevice* device) const = 0;
    virtual void draw(QPainter& painter, const QRectF& rect) const = 0;
};
using BlockPtr = std::shared_ptr<const Block>;

// Wrapped text; line breaks in the text start new lines.
BlockPtr text(const QString& text, const QFont& font, const QColor& color = Qt::black,
              Qt::Alignment align = Qt::AlignLeft);
// Runs of text of different fonts and colours on one wrapped line ("label: value").
struct Run {
    QString text;
    QFont font;
    QColor color;
};
BlockPtr runs(const QList<Run>& runs, Qt::Alignment align = Qt::AlignLeft);
BlockPtr spacer(qreal height);
BlockPtr rule(qreal thickness = 0.75, const QColor& color = QColor(0xBD, 0xBD, 0xBD));
// The image scaled to fit a box of the given size, keeping its proportions.
BlockPtr image(const QImage& image, qreal width, qreal height);
// A horizontal bar split into parts of the given weights, each in its colour.
BlockPtr bar(const QList<std::pair<qreal, QColor>>& parts, qreal height, qreal radius = 0);
// A bordered box with rounded corners around one block.
BlockPtr box(BlockPtr child, qreal padding = 10, qreal radius = 4,
             const QColor& border = QColor(0xBD, 0xBD, 0xBD), const QColor& fill = Qt::transparent);
// Blocks one under the other.
BlockPtr column(const QList<BlockPtr>& children, qreal spacing = 0);

// One item of a row: a fixed width, or a share of what the fixed items leave.
struct RowItem {
    BlockPtr block;
    qreal fixedWidth = 0; // > 0: exactly this wide
    qreal flex = 1;       // used when fixedWidth is 0
};
BlockPtr row(const QList<RowItem>& items, qreal spacing = 0, Qt::Alignment vertical = Qt::AlignTop);

// Colour squares with captions that wrap onto further lines when the width runs out.
BlockPtr legend(const QList<std::pair<QColor, QString>>& entries, const QFont& font, qreal square = 8);

// A grid table: bold centred header cells over regular body cells, each cell padded 5 points.
struct Table {
    QStringList headers;
    QList<QStringList> rows;
    QList<qreal> widths;              // relative column widths
    QList<Qt::Alignment> alignments;  // body alignment per column
    qreal fontSize = 10;
};

class Document {
public:
    explicit Document(const QString& title);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    qreal width() const { return width_; }
    QPaintDevice* device() const;

    // Places the block below the previous one, on a new page when it does not fit. keepNext
    // is room that must remain under it (a heading stays with the start of its content).
    void add(const BlockPtr& block, qreal spaceAfter = 8, qreal keepNext = 0);
    // Rows flow across pages; the header row is repeated at the top of each new page.
    void addTable(const Table& table, qreal spaceAfter = 8);
    // Ends the document and returns the PDF bytes.
    QByteArray finish();

private:
    void newPage();
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    qreal width_ = 0;
    qreal pageHeight_ = 0;
    qreal y_ = 0;
};

} // namespace pdf
