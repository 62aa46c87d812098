/*
 * Adds the heading row of a card to the card's column. The row holds a 48 x 48 tile with the icon
 * drawn in the tint over a faint wash of it, then the title and the wrapped description stacked
 * beside it, and the optional trailing widget last. The returned column lets callers add lines
 * under the description.
 */
#include "widgets/card_heading.h"

#include "widgets/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QVBoxLayout* addCardHeading(QWidget* card, QVBoxLayout* cardColumn, Icon icon, QRgb tint, const QString& title,
                            const QString& about, QWidget* trailing)
{
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* tile = new QLabel(card);
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(iconPixmap(icon, theme::color(tint), 26));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(theme::cssAlpha(tint, 40)));
    top->addWidget(tile, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    auto* heading = new QLabel(title, card);
    theme::setRole(heading, "heading");
    text->addWidget(heading);
    auto* description = new QLabel(about, card);
    description->setWordWrap(true);
    theme::setRole(description, "subtitle");
    text->addWidget(description);
    top->addLayout(text, 1);
    if (trailing) top->addWidget(trailing, 0, Qt::AlignVCenter);
    cardColumn->addLayout(top);
    return text;
}
