#pragma once

#include "widgets/icons.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// A labelled one-line text field: the label above, the icon at the start of the field and
// optional buttons at its end (reachable with Tab right after the text).
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(const QString& label, Icon icon, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QLabel* label() const { return label_; }
    QString text() const;
    void setText(const QString& text);
    // Adds an icon button inside the end of the field.
    QToolButton* addTrailingButton(Icon icon, const QString& toolTip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeButtons();
    QLabel* label_;
    QLineEdit* edit_;
    QList<QToolButton*> buttons_;
};

// A label showing one icon.
QLabel* iconLabel(Icon icon, const QColor& color, int size, QWidget* parent = nullptr);
