#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QTimer;

// Meaning colours of the transient notices.
enum class NoticeColor { Surface, Red, Green, Purple, Accent, Grey, Orange };

QColor noticeColor(NoticeColor color);

// A transient message floating above the bottom edge of the main window for 4 seconds.
// A new notice replaces the one still shown. Widgets inside a dialog show it on the dialog's
// parent window, where notices live.
class Notice : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 4000;

    Notice(QWidget* window, const QString& text, const QColor& background);
    QString text() const;
    QColor background() const { return background_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QLabel* label_;
    QColor background_;
};

Notice* showNotice(QWidget* anyWidgetInWindow, const QString& text, NoticeColor color = NoticeColor::Surface);
Notice* showNotice(QWidget* anyWidgetInWindow, const QString& text, const QColor& background);
// Shows "Error: {message}" on red (no "Exception: " before it): the way screens report a failed action.
Notice* showErrorNotice(QWidget* anyWidgetInWindow, const std::exception& e);
// The notice currently shown in that widget's window, or null.
Notice* currentNotice(QWidget* anyWidgetInWindow);
