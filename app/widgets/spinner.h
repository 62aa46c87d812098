/*
 * A fixed square spinner whose size hint is its diameter; an invalid default color means the theme
 * accent.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// The spinning indicator of loading lists and busy buttons.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 32, QColor color = QColor());
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int diameter_;
    QColor color_;
    int angle_ = 0;
    QTimer* timer_;
};
