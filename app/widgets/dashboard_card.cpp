/*
 * Holds a summary card and the label that draws its figure. FitLabel paints one line itself:
 * drawnPointSize steps the font down until the text fits the current width, and paintEvent elides
 * whatever still does not fit. DashboardCard stacks an icon tile with an optional badge, an elided
 * title and a FitLabel value, and lets the row it sits in set its width.
 */
#include "widgets/dashboard_card.h"

#include "widgets/app_theme.h"
#include "widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

FitLabel::FitLabel(const QString& text, const QFont& font, QColor color, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), alignment_(alignment)
{
    // Ignored lets the layout give the label any width, even less than its text, since the label
    // shrinks its type to fit; the height stays that of the full-size font.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text);
    setToolTip(text);
}

QSize FitLabel::sizeHint() const
{
    const QFontMetrics fm(font_);
    return {fm.horizontalAdvance(text_) + 2, fm.height()};
}

QSize FitLabel::minimumSizeHint() const
{
    return {16, QFontMetrics(font_).height()};
}

qreal FitLabel::drawnPointSize() const
{
    // A font sized in pixels reports a point size of -1, so 12 is used in that case.
    const qreal base = font_.pointSizeF() > 0 ? font_.pointSizeF() : 12;
    QFont f = font_;
    // Text widths do not shrink exactly in proportion to the size, so step down until it fits,
    // never below a readable size.
    for (qreal size = base; size > 6; size -= 0.5) {
        f.setPointSizeF(size);
        // Sizes are tried from the base downward in half-point steps, and the first that leaves a
        // pixel spare wins; with base 19 and text too wide until 17.5, the result is 17.5. The
        // value 6 is never measured, so 6 comes back when nothing larger fits, and also for any
        // base at or below 6.
        if (QFontMetricsF(f).horizontalAdvance(text_) <= width() - 1) return size;
    }
    return 6;
}

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font_;
    f.setPointSizeF(drawnPointSize());
    p.setFont(f);
    p.setPen(color_);
    // At 6 points the text can still be wider than the label, so it is cut at the right with an
    // ellipsis.
    const QString shown = QFontMetrics(f).elidedText(text_, Qt::ElideRight, width());
    p.drawText(rect(), int(alignment_), shown);
}

DashboardCard::DashboardCard(Icon icon, const QString& title, const QString& value, const QString& subtitle,
                             QColor accent, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("dashboardCard"));
    theme::setRole(this, "card");
    // Five cards of equal width: the row's stretch decides, not the texts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* iconBox = new QLabel(this);
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(iconPixmap(icon, accent, 20));
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;").arg(theme::cssAlpha(accent.rgba(), 40)));
    top->addWidget(iconBox);
    top->addStretch(1);
    // The badge exists only for a non-empty subtitle; otherwise the pointer stays null, and
    // subtitle() depends on that.
    if (!subtitle.isEmpty()) {
        subtitle_ = new QLabel(subtitle, this);
        subtitle_->setObjectName(QStringLiteral("cardSubtitle"));
        // Plain text, so markup in a subtitle is shown as typed.
        subtitle_->setTextFormat(Qt::PlainText);
        subtitle_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;"
                                                " font-size: 8pt; font-weight: bold;")
                                     .arg(theme::cssAlpha(accent.rgba(), 40), theme::css(accent.rgba())));
        top->addWidget(subtitle_, 0, Qt::AlignVCenter);
    }
    layout->addLayout(top);

    title_ = new ElidedLabel(title, this);
    title_->setObjectName(QStringLiteral("cardTitle"));
    theme::setRole(title_, "subtitle");
    layout->addWidget(title_);

    // The value uses the card's font at 19 points, bold, which FitLabel treats as its largest
    // size.
    QFont big = font();
    big.setPointSizeF(19);
    big.setBold(true);
    value_ = new FitLabel(value, big, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, this);
    value_->setObjectName(QStringLiteral("cardValue"));
    layout->addWidget(value_);
}

QString DashboardCard::title() const { return title_->fullText(); }
QString DashboardCard::value() const { return value_->text(); }
QString DashboardCard::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }
