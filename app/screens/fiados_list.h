#pragma once

#include "models/debt.h"
#include "models/sale.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QRgb>
#include <QSet>
#include <QStyledItemDelegate>

// The credit accounts page's list: what the page keeps, what one account's card shows, and
// the model, painting delegate and view that show thousands of accounts without a widget each.

// What the credit accounts page keeps while it is shown.
struct FiadosState {
    QList<Debt> accounts;                     // the last successful read, open accounts first
    bool loading = true;
    QString loadError;                        // "Error: ..." text of the last failed read
    QString filter = QStringLiteral("pendientes"); // "pendientes", "pagados" or "todos"
    QString search;
    QSet<QString> expanded;                   // unfolded account ids
    QHash<QString, QList<Sale>> salesCache;   // account id -> its sales, as last loaded
    QSet<QString> detailsLoading;             // unfolded accounts whose sales are being read
    QHash<QString, QString> detailsError;     // account id -> why its sales could not be read

    // The accounts the filter and the search let through, in stored order.
    QList<Debt> visible() const;
    // What the open accounts still owe, whatever the filter and the search.
    double totalPendiente() const;
};

// The buttons of a card, in the order they are drawn.
enum class DebtAction { Abonar, PagarTodo, Editar, Eliminar };

QString actionLabel(DebtAction action);
// The key that runs the action on the current card, as shown in its tooltip.
QString actionKeyName(DebtAction action);

// Everything one account's card shows; the delegate paints exactly this.
struct DebtCard {
    struct Figure {
        QString caption;
        QString value;
        QRgb color;
    };
    struct Line {
        QString name;
        QString quantity; // "{cantidad} x ${precio_unitario}"
        QString subtotal;
    };
    struct SaleBox {
        QString title; // "Venta del dd/MM/yyyy HH:mm"
        QString total;
        QList<Line> lines;
    };

    QString id;
    QString name;
    QString fecha;    // "Fecha: dd/MM/yyyy"; empty when the account has no date
    QString original; // "Original: $x"
    QString status;   // "PAGADO" or "Pendiente: $x"
    bool pagado = false;
    QList<DebtAction> actions;
    // Money is owed: the account is written off ("Condonar saldo"), never deleted.
    bool owes = false;
    QString label(DebtAction action) const;
    bool showProgress = false;
    double progress = 0; // 0 to 1
    QString progressText; // "{p}% abonado"

    bool expanded = false;
    QList<Figure> figures;
    QString detailsHeading;
    bool detailsLoading = false;
    QString detailsError;
    QString noDetails; // "Sin productos detallados registrados para esta cuenta."
    QList<SaleBox> sales;
    QString extraCaption;
    QString extraValue;

    // Every text on the card in reading order, action labels included.
    QStringList texts() const;
    bool offers(DebtAction action) const { return actions.contains(action); }
};

DebtCard buildDebtCard(const Debt& debt, const FiadosState& state);
// Whether the card shows how much has been paid: an open account with something paid.
bool showsProgress(const Debt& debt);

// The visible accounts of a FiadosState, one row each.
class DebtListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    explicit DebtListModel(const FiadosState& state, QObject* parent = nullptr)
        : QAbstractListModel(parent), state_(state) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes the state's visible accounts again.
    void reload();
    const Debt& debtAt(int row) const { return rows_.at(row); }
    DebtCard cardAt(int row) const { return buildDebtCard(rows_.at(row), state_); }
    int rowOf(const QString& id) const;
    // The height of the row's card.
    int heightAt(int row) const;
    // The row's card changed in content or height.
    void rowChanged(int row);

private:
    const FiadosState& state_;
    QList<Debt> rows_;
};

class DebtListView;

// Paints the account cards, unfolded details included, and finds their buttons.
class DebtCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DebtCardDelegate(DebtListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the card drawn in rect puts each of its buttons.
    static QList<QPair<DebtAction, QRect>> actionRects(const DebtCard& card, const QRect& rect);
    // The height of a card with this content.
    static int cardHeight(const DebtCard& card);
    // Announces that the row's height may have changed.
    void heightChanged(const QModelIndex& index) { emit sizeHintChanged(index); }

private:
    DebtListView* view_;
};

// The list of account cards. Up and Down move between accounts; Enter, Space, Right and Left
// unfold and fold; the action keys of the tooltips run the current card's buttons.
class DebtListView : public QListView {
    Q_OBJECT
public:
    explicit DebtListView(QWidget* parent = nullptr);

    DebtListModel* debtModel() const { return qobject_cast<DebtListModel*>(model()); }
    DebtCardDelegate* cardDelegate() const { return delegate_; }

signals:
    void toggleRequested(int row);
    void actionRequested(int row, DebtAction action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    DebtCardDelegate* delegate_;
    QPersistentModelIndex pressed_;
};
