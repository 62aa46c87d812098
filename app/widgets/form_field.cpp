/*
 * Puts a label over a line edit that carries a leading icon action, and lets callers add tool
 * buttons as children of the edit, stacked from its right edge inward. The edit's right text
 * margin grows by 34 pixels per button, and an event filter on the edit re-places the buttons on
 * each resize.
 */
#include "widgets/form_field.h"

#include "widgets/app_theme.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

FormField::FormField(const QString& label, Icon icon, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label_ = new QLabel(label, this);
    theme::setRole(label_, "fieldLabel");
    edit_ = new QLineEdit(this);
    edit_->setAccessibleName(label);
    edit_->addAction(makeIcon(icon, theme::color(theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    edit_->setMinimumHeight(42);
    // A mnemonic in the label text then moves the focus to the edit.
    label_->setBuddy(edit_);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    edit_->installEventFilter(this);
    // Focus given to the field as a whole lands in the edit.
    setFocusProxy(edit_);
}

QString FormField::text() const
{
    return edit_->text();
}

void FormField::setText(const QString& text)
{
    edit_->setText(text);
}

QToolButton* FormField::addTrailingButton(Icon icon, const QString& toolTip)
{
    auto* button = new QToolButton(edit_);
    button->setIcon(makeIcon(icon, theme::color(theme::kTextMedium), 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    buttons_ << button;
    const QMargins m = edit_->textMargins();
    // Only the right margin is replaced; two buttons reserve 68 pixels.
    edit_->setTextMargins(m.left(), m.top(), 34 * int(buttons_.size()), m.bottom());
    placeButtons();
    return button;
}

bool FormField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::Resize) placeButtons();
    return QWidget::eventFilter(watched, event);
}

void FormField::placeButtons()
{
    // Buttons go right to left in insertion order, each 32 pixels square and vertically centred,
    // starting 6 pixels in from the edit's right edge: at width 200 the first sits at x 162, the
    // second at 130.
    int right = edit_->width() - 6;
    for (QToolButton* button : buttons_) {
        const int size = 32;
        right -= size;
        button->setGeometry(right, (edit_->height() - size) / 2, size, size);
    }
}

QLabel* iconLabel(Icon icon, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(iconPixmap(icon, color, size));
    label->setFixedSize(size, size);
    return label;
}
