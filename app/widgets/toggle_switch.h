#pragma once

#include <QAbstractButton>
#include <QColor>

// An on/off switch (track and knob). Space toggles it from the keyboard; toggled(bool) and
// clicked(bool) report a change made by the user.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    void setOnColor(const QColor& color);
    QSize sizeHint() const override { return {52, 30}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor onColor_;
};
