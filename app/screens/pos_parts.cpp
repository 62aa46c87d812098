/*
 * Provides the small widgets and helpers the counter screens share: key interception attached to a
 * widget, a painted list row, a label that shrinks its font to fit, and helpers that tint a
 * button, put a "$" before a money field and build a caption-over-amount box. onKey and claimKey
 * create a filter object whose QObject parent is the watched widget, so the filter lives and dies
 * with that widget and callers keep no pointer. RowDelegate takes everything it draws from the
 * index's roles (DisplayRole, SecondaryRole, IconColorRole, CheckedRole). The icon given at
 * construction is drawn only when a row has no CheckedRole value.
 */
#include "screens/pos_parts.h"

#include "widgets/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

// Account 1 gets teal; every other value, 0 or out of range, gets blue.
QColor accentOf(int account)
{
    return theme::color(account == 1 ? kTeal : kBlue);
}

// The watched widget is the QObject parent, so the filter is destroyed with it.
KeyFilter::KeyFilter(QWidget* watched, std::function<bool(QKeyEvent*)> handler)
    : QObject(watched), handler_(std::move(handler))
{
    watched->installEventFilter(this);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only KeyPress reaches the handler, and the cast depends on that type check. A handler
    // returning true consumes the key; a false result, or any other event, goes on to the default
    // filter.
    if (event->type() == QEvent::KeyPress && handler_(static_cast<QKeyEvent*>(event))) return true;
    return QObject::eventFilter(watched, event);
}

void onKey(QWidget* watched, std::function<bool(QKeyEvent*)> handler)
{
    // Ownership passes to watched through the parent set in the constructor, so the pointer is
    // dropped here on purpose.
    new KeyFilter(watched, std::move(handler));
}

namespace {

class KeyClaim : public QObject {
public:
    KeyClaim(QWidget* watched, int key, std::function<void()> action)
        : QObject(watched), key_(key), action_(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Both phases are handled. The ShortcutOverride that comes before the KeyPress is what
        // lets the key get ahead of a window QShortcut.
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad bit is masked out, so keypad Enter or digits still match. Any other modifier,
        // such as Ctrl or Shift, lets the event through untouched.
        if (key->key() != key_ || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        event->accept(); // an accepted override keeps the shortcut map from taking the key
        // The action runs only on the KeyPress phase. The override phase only claims the key, so
        // one press runs the action once.
        if (event->type() == QEvent::KeyPress) action_();
        return true;
    }

private:
    int key_;
    std::function<void()> action_;
};

} // namespace

void claimKey(QWidget* watched, int key, std::function<void()> action)
{
    new KeyClaim(watched, key, std::move(action));
}

bool isEnter(const QKeyEvent* event)
{
    // Both Return and the keypad's Enter count. Shift is allowed, but Ctrl or Alt held with either
    // key makes it not an Enter.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

RowDelegate::RowDelegate(Icon icon, Layout layout, int height, QObject* parent)
    : QStyledItemDelegate(parent), icon_(icon), layout_(layout), height_(height)
{
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row gets the same height from the constructor and the view's full width, whatever its
    // text.
    return {option.rect.width(), height_};
}

void RowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared across rows, so pen, brush and font changes are undone by restore at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    if (selected || hover) {
        p->setPen(Qt::NoPen);
        // Selection is a translucent blue (alpha 70); hover alone is a faint white (alpha 14). The
        // rect is inset 2px by 1px so adjacent rows' highlights do not touch.
        p->setBrush(selected ? QColor(74, 144, 217, 70) : QColor(255, 255, 255, 14));
        p->drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 6, 6);
    }
    int x = r.left() + 10;
    const QVariant checked = index.data(CheckedRole);
    const QVariant iconColor = index.data(IconColorRole);
    const QColor color = iconColor.isValid() ? iconColor.value<QColor>() : theme::color(theme::kTextMedium);
    // A valid CheckedRole, true or false, replaces the icon with a radio mark. false draws only
    // the 8px ring; true adds a filled 4.5px dot.
    if (checked.isValid()) {
        const QPointF c(x + 9, r.center().y() + 0.5);
        p->setPen(QPen(color, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(c, 8, 8);
        if (checked.toBool()) {
            p->setPen(Qt::NoPen);
            p->setBrush(color);
            p->drawEllipse(c, 4.5, 4.5);
        }
        // The ring is centred at x+9 with radius 8, so it spans x+1 to x+17; the extra space
        // leaves a gap before the text.
        x += 28;
    } else {
        const int size = 20;
        p->drawPixmap(x, r.center().y() - size / 2 + 1, iconPixmap(icon_, color, size));
        // A 20px icon plus a 10px gap. It is nudged 1px down from centre.
        x += size + 10;
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(SecondaryRole).toString();
    QFont bold = option.font;
    bold.setBold(true);
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);
    const int right = r.right() - 10;
    // Right layout: the secondary text is measured in bold and pinned to the right, and the name
    // gets what is left, less 8px, elided. Example: a row from 0 to 299 has right = 289; a second
    // text 60px wide gives 64, so it sits at 225 to 289; a name starting at x = 40 gets 289 − 64 −
    // 8 − 40 = 177px.
    if (layout_ == Layout::Right) {
        p->setFont(bold);
        const int secondWidth = QFontMetrics(bold).horizontalAdvance(second) + 4;
        p->setPen(theme::color(theme::kSecondary));
        p->drawText(QRect(right - secondWidth, r.top(), secondWidth, r.height()), Qt::AlignVCenter | Qt::AlignRight, second);
        p->setPen(Qt::white);
        p->setFont(option.font);
        const QRect nameRect(x, r.top(), right - secondWidth - 8 - x, r.height());
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(option.font).elidedText(name, Qt::ElideRight, nameRect.width()));
    } else {
        // Below layout: the row splits at its vertical centre. The bold name is bottom-aligned in
        // the upper half, and the secondary text, at 0.9 of the font size, is top-aligned in the
        // lower half.
        const int mid = r.center().y();
        p->setFont(bold);
        p->setPen(Qt::white);
        const QRect nameRect(x, r.top() + 4, right - x, mid - r.top() - 3);
        p->drawText(nameRect, Qt::AlignBottom | Qt::AlignLeft,
                    QFontMetrics(bold).elidedText(name, Qt::ElideRight, nameRect.width()));
        p->setFont(small);
        p->setPen(theme::color(theme::kTextMuted));
        const QRect secondRect(x, mid + 2, right - x, r.bottom() - mid - 4);
        p->drawText(secondRect, Qt::AlignTop | Qt::AlignLeft,
                    QFontMetrics(small).elidedText(second, Qt::ElideRight, secondRect.width()));
    }
    // The focus ring is drawn only on a row that is both focused and selected, inset half a pixel
    // more than the highlight.
    if (option.state & QStyle::State_HasFocus && selected) {
        p->setPen(QPen(theme::color(theme::kSecondary), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(r).adjusted(2.5, 1.5, -2.5, -1.5), 6, 6);
    }
    p->restore();
}

FitLabel::FitLabel(QWidget* parent) : QLabel(parent)
{
    // The Ignored horizontal policy keeps long text from widening the layout; paintEvent shrinks
    // the font instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize FitLabel::minimumSizeHint() const
{
    return {10, fontMetrics().height()};
}

QSize FitLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
}

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    const int available = contentsRect().width();
    const int needed = QFontMetrics(f).horizontalAdvance(text());
    // The point size scales by available/needed, with a floor of 6pt. Example: 24pt text needing
    // 300px in 200px is drawn at 16pt. The needed > 0 test keeps empty text from dividing by zero.
    if (needed > available && needed > 0) f.setPointSizeF(qMax(6.0, f.pointSizeF() * available / needed));
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), int(alignment()), text());
}

void tintButton(QPushButton* button, QRgb color, bool darkText)
{
    // The given colour is resolved through theme::color. Hover is 12% lighter and pressed 15%
    // darker; disabled is much darker with translucent white text. This replaces any style sheet
    // already on the button.
    const QColor c = theme::color(color);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:pressed { background: %4; }"
                                         "QPushButton:disabled { background: %5; color: rgba(255,255,255,110); }")
                              .arg(c.name(), darkText ? QStringLiteral("#1a1a1a") : QStringLiteral("#ffffff"),
                                   c.lighter(112).name(), c.darker(115).name(), c.darker(210).name()));
}

void addMoneyPrefix(QLineEdit* field)
{
    const int size = 20;
    // The pixmap is built at twice the size with device pixel ratio 2, then drawn in 20×20 logical
    // coordinates, so the glyph stays sharp on high-DPI screens.
    QPixmap pixmap(QSize(size, size) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = field->font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(theme::color(theme::kTextMedium));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("$"));
    p.end();
    // The "$" is an action icon, not part of the text, so field->text() holds only what the user
    // typed.
    field->addAction(QIcon(pixmap), QLineEdit::LeadingPosition);
}

QWidget* amountBox(const QString& caption, const QString& amount, const QColor& color, QWidget* parent,
                   QLabel** amountLabel, QLabel** captionLabel)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("amountBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The same colour gives a background at alpha 28 and a border at alpha 110. The #amountBox
    // selector keeps these rules off the child labels.
    box->setStyleSheet(QStringLiteral("QFrame#amountBox { background: rgba(%1, %2, %3, 28); border: 1px solid rgba(%1, %2, %3, 110);"
                                      " border-radius: 12px; }")
                           .arg(color.red()).arg(color.green()).arg(color.blue()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(2);
    auto* top = new QLabel(caption, box);
    top->setObjectName(QStringLiteral("amountCaption"));
    top->setAlignment(Qt::AlignCenter);
    top->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt; font-weight: bold; letter-spacing: 1px;").arg(color.name()));
    auto* value = new QLabel(amount, box);
    value->setObjectName(QStringLiteral("amountValue"));
    value->setAlignment(Qt::AlignCenter);
    value->setStyleSheet(QStringLiteral("color: %1; font-size: 22pt; font-weight: bold;").arg(color.name()));
    column->addWidget(top);
    column->addWidget(value);
    // Both out-pointers are optional, so callers that must update the amount or caption later can
    // ask for those labels.
    if (amountLabel) *amountLabel = value;
    if (captionLabel) *captionLabel = top;
    return box;
}

} // namespace pos
