#pragma once

#include "models/sale.h"
#include "repositories/sale_return_repository.h"
#include "widgets/notice.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class ProviderContainer;
class AppDialog;
class QLabel;
class QPushButton;
class QStackedWidget;

// The chosen day's sales, one row per sale (newest first), each of which can be unfolded to
// show its lines. Lines are read only when a row is unfolded, so a busy day of a thousand
// sales costs one query.
class SaleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SaleIdRole = Qt::UserRole + 1,
        TimeRole,        // "HH:mm", or "--" when the stamp cannot be read
        TipoRole,        // tipo_pago as stored
        TotalTextRole,   // the total in the "es_MX" currency form
        ExpandedRole,
        DetailStateRole, // DetailState below
        DetailTextRole,  // the error text, or the empty-state text
        DetailLinesRole, // QStringList of "nombre\tx{cantidad}\t{subtotal}", then the returns' lines
        VoidedRole,      // true for a voided sale ("ANULADA")
    };
    enum DetailState { Loading, Lines, Empty, Failed };

    explicit SaleListModel(ProviderContainer& container, QObject* parent = nullptr);
    // Also reads which of them were voided and what was returned of them.
    void setSales(const QList<Sale>& sales);
    // Reads the sales' returns and voids again, after a correction.
    void reloadCorrections();
    // What the sale's returns gave back, in cents.
    qint64 refundedCents(const QString& saleId) const;
    // The sale's returns and voids, oldest first.
    QList<SaleReturn> returnsOf(const QString& saleId) const { return returns_.value(saleId); }
    const QList<Sale>& sales() const { return sales_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Unfolds (reading the lines again) or folds one row.
    void toggle(int row);

signals:
    void rowHeightChanged(const QModelIndex& index);

private:
    ProviderContainer& container_;
    QList<Sale> sales_;
    QSet<QString> expanded_;
    QSet<QString> watched_;
    QHash<QString, QList<SaleReturn>> returns_; // by sale id
    QSet<QString> voided_;
};

// Paints one sale: payment icon, time, payment badge, total and arrow; unfolded, its lines.
class SaleTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kLineHeight = 24;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The delegate asks the view to measure that row again.
    void rowChanged(const QModelIndex& index) { emit sizeHintChanged(index); }
};

// The list of sale tiles: Up and Down move between sales, Enter or Space unfolds the current
// one, Delete asks to void it.
class SaleListView : public QListView {
    Q_OBJECT
public:
    explicit SaleListView(QWidget* parent = nullptr);

signals:
    void voidRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The sales of one chosen day, with their lines. Administrators only.
class SalesHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalesHistoryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    SaleListModel* model() const { return model_; }
    SaleListView* list() const { return list_; }
    // Opens the day picker (1 January 2023 to today).
    void _pickDate();
    void _goToday();
    // The selected sale's ticket again, marked "COPIA" (F9), or saved as a PDF. A sale with
    // voids or returns first asks which ticket (its own first, then theirs) and returns that
    // dialog; otherwise null.
    AppDialog* _reprintSelected();
    AppDialog* _saveSelectedPdf();
    // The sale under the list's cursor; empty when none.
    QString selectedSaleId() const;
    // "Anular venta" and "Devolución" of the current sale; null when there is none or it
    // cannot be corrected.
    AppDialog* _voidCurrent();
    AppDialog* _returnCurrent();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    AppDialog* correctCurrent(bool voiding);
    // Runs act on the selected sale's ticket (null) or one of its corrections, and shows the
    // notice it returns; a refusal is shown as an error.
    AppDialog* withChosenTicket(const QString& title, const QString& confirmText, NoticeColor color,
                                std::function<QString(const QString& saleId, const SaleReturn* correction)> act);

    ProviderContainer& container_;
    QPushButton* dateButton_;
    QStackedWidget* body_;
    QLabel* errorLabel_;
    QLabel* emptyLabel_;
    QLabel* countChip_;
    QLabel* totalChip_;
    SaleListModel* model_;
    SaleListView* list_;
    QPushButton* voidButton_;
    QPushButton* returnButton_;
};
