#pragma once

#include "models/cash_movement.h"
#include "widgets/icons.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QStackedLayout;

// The cash movements of one session as list rows: kind, reason, method badge, description,
// the signed amount and the time, and (in the history) the name of the movement's user.
class MovementListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { CashIn, CardIn, Out };
    enum Role {
        MotivoRole = Qt::DisplayRole,
        DescripcionRole = Qt::UserRole + 1, // the description, or an invalid value when NULL
        BadgeRole,                          // "EFECTIVO" / "TARJETA" for entries, empty otherwise
        AmountTextRole,                     // "+$50.00" / "-$30.00"
        TimeTextRole,                       // "HH:mm"
        KindRole,                           // Kind as int
        ColorRole,                          // the row's meaning colour
        UserNameRole,                       // the user's name, "?" when unknown; invalid when names are not shown
    };

    using QAbstractListModel::QAbstractListModel;

    void setMovements(QList<CashMovement> movements);
    const QList<CashMovement>& movements() const { return movements_; }
    // Shows a user label on every row, looked up in names (id -> name).
    void setUserNames(const QHash<QString, QString>& names);
    bool showsUsers() const { return showUsers_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static Kind kindOf(const CashMovement& m);
    // Green for cash entries, purple for card entries, red for money out.
    static QColor colorOf(Kind kind);

private:
    QList<CashMovement> movements_;
    QHash<QString, QString> names_;
    bool showUsers_ = false;
};

// Paints one movement row; rows share one height so long lists lay out at once.
class MovementDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 62;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The movement list with its empty text ("Sin movimientos") or a load failure in its place.
// The list takes the focus so a keyboard user can scroll it.
class MovementList : public QWidget {
    Q_OBJECT
public:
    explicit MovementList(QWidget* parent = nullptr);

    void setMovements(const QList<CashMovement>& movements);
    void setUserNames(const QHash<QString, QString>& names) { model_->setUserNames(names); }
    // Shows "Error: {text}" instead of the rows.
    void setError(const QString& text);

    MovementListModel* model() const { return model_; }
    QListView* view() const { return view_; }
    // The text shown instead of the rows; empty while rows are shown.
    QString placeholderText() const;

private:
    MovementListModel* model_;
    QListView* view_;
    QLabel* placeholder_;
    QStackedLayout* stack_;
};

// The icon drawing at that size and colour, kept once drawn: list rows repaint on every scroll.
QPixmap cachedIconPixmap(Icon icon, const QColor& color, int size);

// A list view drawn on the panel behind it, without frame or selection colours of its own.
void styleRowList(QListView* view);
