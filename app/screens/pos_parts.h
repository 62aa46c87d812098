#pragma once

// Small pieces shared by the counter's workspace and its checkout dialogs.

#include "widgets/icons.h"

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QStyledItemDelegate>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace pos {

// Account accents: blue for Cuenta 1, teal for Cuenta 2.
inline constexpr QRgb kBlue = 0xFF4A90D9;
inline constexpr QRgb kTeal = 0xFF26A69A;
inline constexpr QRgb kAmber = 0xFFF5A623;

QColor accentOf(int account);

// Runs handler on every key press the watched widget receives; true swallows the key.
class KeyFilter : public QObject {
public:
    KeyFilter(QWidget* watched, std::function<bool(QKeyEvent*)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QKeyEvent*)> handler_;
};
void onKey(QWidget* watched, std::function<bool(QKeyEvent*)> handler);
// Runs action when key (without modifiers) is pressed inside watched, before a window shortcut
// of the same key can take it.
void claimKey(QWidget* watched, int key, std::function<void()> action);
bool isEnter(const QKeyEvent* event);

// Roles of the rows drawn by RowDelegate.
enum RowRole {
    SecondaryRole = Qt::UserRole + 1, // text under the name (or at its right, see Layout)
    IconColorRole,                    // colour of the row's icon
    CheckedRole,                      // draws a radio mark, filled when true
};

// A list row: an icon (or radio mark), the name in bold and a second text under it or at its
// right. Rows are painted, never widgets, so long lists stay cheap.
class RowDelegate : public QStyledItemDelegate {
public:
    enum class Layout { Below, Right };
    RowDelegate(Icon icon, Layout layout, int height, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Icon icon_;
    Layout layout_;
    int height_;
};

// A one-line text drawn with the largest font (up to its own) that fits its width.
class FitLabel : public QLabel {
public:
    explicit FitLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A filled button in a colour of its own (white text unless darkText).
void tintButton(QPushButton* button, QRgb color, bool darkText = false);
// A field for money: "$ " drawn before the text.
void addMoneyPrefix(QLineEdit* field);
// A rounded box with a caption over an amount in the given colour.
QWidget* amountBox(const QString& caption, const QString& amount, const QColor& color, QWidget* parent,
                   QLabel** amountLabel = nullptr, QLabel** captionLabel = nullptr);

} // namespace pos
