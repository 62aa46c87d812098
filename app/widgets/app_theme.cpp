/*
 * Builds the application's dark look from the colour constants of the header. css and cssAlpha
 * turn a colour into style-sheet text, and styleSheet fills a template of @names with those texts.
 * apply installs the Fusion style, a matching palette, the base font and that sheet on the whole
 * application, so widgets inherit them instead of styling themselves. setRole changes a widget's
 * "role" property and repolishes it so the sheet's role selectors apply, and logo draws the
 * bundled image with rounded corners.
 */
#include "widgets/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace theme {

// The alpha is written only when the colour is not fully opaque, so the opaque constants come out
// as plain #rrggbb text.
QString css(QRgb rgb)
{
    const QColor c = color(rgb);
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// The colour's own alpha is ignored and the given one is written as a plain integer, which style
// sheets read on the 0-255 scale; cssAlpha(kAccent, 40) ends in ", 40)" and gives a faint wash of
// the accent.
QString cssAlpha(QRgb rgb, int alpha)
{
    const QColor c = color(rgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

namespace {

// Returns the application style sheet: the template names colours as @placeholders, and they are
// swapped for colour texts by plain substring replacement after the literal.
QString styleSheet()
{
    QString s = QStringLiteral(R"(
QWidget { color: @text; }
QToolTip { background: @surface; color: @text; border: 1px solid @divider; padding: 4px 8px; border-radius: 6px; }

*[role="card"] { background: @surface; border: 1px solid @divider; border-radius: 12px; }
*[role="appbar"] { background: @surface; border: none; border-bottom: 1px solid @divider; }
QLabel { background: transparent; border: none; }
QLabel[role="title"] { color: #ffffff; font-size: 18pt; font-weight: bold; }
QLabel[role="heading"] { color: #ffffff; font-size: 13pt; font-weight: bold; }
QLabel[role="subtitle"] { color: @medium; font-size: 10pt; }
QLabel[role="caption"] { color: @muted; font-size: 9pt; }
QLabel[role="error"] { color: @error; }
QLabel[role="fieldLabel"] { color: @medium; font-size: 9pt; font-weight: bold; }

QPushButton {
    background: @accent; color: #ffffff; border: none; border-radius: 10px;
    padding: 9px 18px; font-weight: bold; min-height: 20px;
}
QPushButton:hover { background: @accentHover; }
QPushButton:pressed { background: @accentPressed; }
QPushButton:focus { border: 2px solid #ffffff; padding: 7px 16px; }
QPushButton:disabled { background: @accentDisabled; color: rgba(255,255,255,150); }
QPushButton[role="danger"] { background: @red; }
QPushButton[role="danger"]:hover { background: #ef5350; }
QPushButton[role="secondary"] { background: transparent; color: @text; border: 1px solid @divider2; }
QPushButton[role="secondary"]:hover { background: rgba(255,255,255,12); }
QPushButton[role="secondary"]:focus { border: 2px solid @accent; padding: 8px 17px; }
QPushButton[role="text"] { background: transparent; color: @secondary; }
QPushButton[role="text"]:hover { background: rgba(91,160,232,25); }
QPushButton[role="text"]:focus { border: 2px solid @accent; padding: 7px 16px; }

QPushButton[role="segment"] { background: transparent; color: @medium; border: 1px solid @divider2; border-radius: 8px; padding: 8px 14px; }
QPushButton[role="segment"]:hover { background: rgba(255,255,255,12); }
QPushButton[role="segment"]:checked { background: rgba(74,144,217,60); color: #ffffff; border: 1px solid @accent; }
QPushButton[role="segment"]:focus { border: 2px solid @secondary; padding: 7px 13px; }

QToolButton { background: transparent; border: none; border-radius: 8px; padding: 6px; }
QToolButton:hover { background: rgba(255,255,255,18); }
QToolButton:pressed { background: rgba(255,255,255,30); }
QToolButton:focus { background: rgba(74,144,217,60); }

QLineEdit {
    background: @input; color: @text; border: 1px solid @divider2; border-radius: 8px;
    padding: 8px 10px; selection-background-color: @accent; selection-color: #ffffff; min-height: 20px;
    lineedit-password-character: 8226;
}
QLineEdit:focus { border: 2px solid @accent; padding: 7px 9px; }
QLineEdit:disabled { color: @muted; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @divider2; border-radius: 3px; min-height: 30px; }
QScrollBar::handle:vertical:hover { background: @muted; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @divider2; border-radius: 3px; min-width: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QDialog { background: @surface; }
QDialog[embedded="true"] { background: transparent; }
QFrame[role="divider"] { background: @divider; border: none; max-height: 1px; min-height: 1px; }
QFrame[role="vdivider"] { background: @divider; border: none; max-width: 1px; min-width: 1px; }
QComboBox, QDateEdit, QSpinBox, QDoubleSpinBox {
    background: @input; color: @text; border: 1px solid @divider2; border-radius: 8px; padding: 6px 10px;
}
QComboBox:focus, QDateEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid @accent; }
QComboBox QAbstractItemView { background: @surface; color: @text; border: 1px solid @divider; selection-background-color: @accent; }
QTableView, QListView, QTreeView {
    background: @surface; alternate-background-color: #20243a; color: @text; border: 1px solid @divider;
    border-radius: 8px; gridline-color: @divider; selection-background-color: rgba(74,144,217,90); selection-color: #ffffff;
}
QHeaderView::section { background: #22263a; color: @medium; border: none; border-bottom: 1px solid @divider; padding: 6px 8px; font-weight: bold; }
QTabBar::tab { background: transparent; color: @muted; padding: 8px 16px; border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: #ffffff; border-bottom: 2px solid @accent; }
QCheckBox, QRadioButton { background: transparent; spacing: 8px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid @medium; border-radius: 4px; background: @surface; }
QCheckBox::indicator:checked { background: @accent; border-color: @accent; }
QCheckBox::indicator:focus { border-color: @accentHover; }
QCheckBox:focus { color: #ffffff; }
QMenu { background: @surface; border: 1px solid @divider; }
QMenu::item:selected { background: rgba(74,144,217,90); }
)");
    // Hover, pressed and disabled shades are derived from the accent instead of being stored.
    // lighter(112) multiplies its brightness by 1.12, and darker(115) and darker(170) divide it by
    // 1.15 and 1.7. name() gives #rrggbb, so any alpha is dropped.
    const QColor accent = color(kAccent);
    // The order of this table matters: each placeholder must come before any shorter one that it
    // starts with. If "@accent" were replaced first, "@accentHover" would become the accent text
    // followed by "Hover"; the same holds for "@divider2" before "@divider".
    const struct { const char* key; QString value; } vars[] = {
        {"@accentHover", accent.lighter(112).name()},
        {"@accentPressed", accent.darker(115).name()},
        {"@accentDisabled", accent.darker(170).name()},
        {"@accent", css(kAccent)},
        {"@secondary", css(kSecondary)},
        {"@surface", css(kSurface)},
        {"@divider2", QStringLiteral("#3a3e50")},
        {"@divider", css(kDivider)},
        {"@text", css(kText)},
        {"@medium", css(kTextMedium)},
        {"@muted", css(kTextMuted)},
        {"@error", css(kError)},
        {"@input", css(kInput)},
        {"@red", css(kRed)},
    };
    // Every occurrence of each key is replaced, in table order; a placeholder that is missing from
    // the table stays in the sheet as literal text.
    for (const auto& v : vars) s.replace(QLatin1String(v.key), v.value);
    return s;
}

} // namespace

// The style is set before the palette because Qt puts the application palette back to its defaults
// when the style changes.
void apply(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The palette colours whatever the style sheet does not reach, such as widgets without a
    // matching rule; Light, Midlight, Mid, Dark and Shadow feed the bevels and frames that Fusion
    // draws.
    QPalette p;
    const QColor text = color(kText);
    p.setColor(QPalette::Window, color(kBackground));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, color(kInput));
    p.setColor(QPalette::AlternateBase, color(kSurface));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, color(kTextMuted));
    p.setColor(QPalette::Button, color(kSurface));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, color(kAccent));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, color(kSurface));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, color(kSecondary));
    p.setColor(QPalette::Light, color(kDivider).lighter(130));
    p.setColor(QPalette::Midlight, color(kDivider));
    p.setColor(QPalette::Mid, color(kDivider));
    p.setColor(QPalette::Dark, color(kBackground));
    p.setColor(QPalette::Shadow, Qt::black);
    // The colours above apply to every colour group; only disabled text in windows, fields and
    // buttons is overridden here with the muted colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, color(kTextMuted));
    app.setPalette(p);

    // The base font for text that the sheet gives no size; if the family is not installed, Qt
    // substitutes another.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    app.setFont(font);
    // The sheet is set last so that its rules override the palette for the widgets they match.
    app.setStyleSheet(styleSheet());
}

// Draws at size x size logical pixels on a pixmap with twice as many device pixels per side; for
// size 40 that is an 80 x 80 pixmap with corners of radius 8.
QPixmap logo(int size)
{
    const qreal dpr = 2.0;
    // The image is read from the resource once, on the first call, and is reused for every later
    // size.
    static const QImage source(QStringLiteral(":/assets/logo_sin_fondo.png"));
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The corner radius is a fifth of the size, so the logo keeps the same shape at every size.
    clip.addRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, size, size), source);
    return out;
}

// widget must not be null. Changing a dynamic property does not re-run the style-sheet selectors
// on its own, so the widget is unpolished and polished again to pick up the rules for the new
// role.
void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", QString::fromLatin1(role));
    if (widget->style()) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace theme
