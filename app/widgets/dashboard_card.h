#pragma once

#include "widgets/icons.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

class ElidedLabel;
class QLabel;

// One line of text drawn at its font, or smaller so that it fits the width it is given.
class FitLabel : public QWidget {
    Q_OBJECT
public:
    FitLabel(const QString& text, const QFont& font, QColor color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
             QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The point size the text is drawn with at the current width.
    qreal drawnPointSize() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    Qt::Alignment alignment_;
};

// A summary figure of the reports screen: an icon tinted with the accent colour, an optional
// subtitle badge, the title, and the value in large bold type.
class DashboardCard : public QFrame {
    Q_OBJECT
public:
    DashboardCard(Icon icon, const QString& title, const QString& value, const QString& subtitle, QColor accent,
                  QWidget* parent = nullptr);
    QString title() const;
    QString value() const;
    // Empty when the card has no subtitle.
    QString subtitle() const;

private:
    ElidedLabel* title_;
    FitLabel* value_;
    QLabel* subtitle_ = nullptr;
};
