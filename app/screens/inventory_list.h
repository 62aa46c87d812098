#pragma once

// The inventory's product list: a model that filters and sorts the whole product list in memory,
// a delegate that paints each product as a card with its buttons, and the view that gives the
// cards their keyboard. A shop's list grows to tens of thousands of products, so no row owns a
// widget.

#include "models/product.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

enum class InventoryFilter { Todos, Bajo, SinStock, Disponible, Inactivos };
enum class InventorySort { Nombre, StockAsc, StockDesc, Precio };

// What a card's buttons (and their keys) do.
enum class RowAction { Decrease, Increase, ToggleActive, Edit, Delete };

// Counts over every product, whatever the search and filter.
struct InventoryStats {
    int activos = 0;
    int bajo = 0;     // active, 1 unit up to the product's own minimum
    int sinStock = 0; // active, 0 or fewer units
    int desactivados = 0;
};


class ProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // StockLevelRole: the card's colour, an int of StockLevel.
    enum Roles { ProductIdRole = Qt::UserRole + 1, StockLevelRole };

    using QAbstractListModel::QAbstractListModel;

    // Takes a freshly loaded list. When it holds the same products in the same order (a stock
    // or price change), only the rows that changed are announced and the view keeps its place;
    // otherwise the model is reset. Returns true for a reset.
    bool setProducts(const QList<Product>& products);
    // The same, told which rows of the list changed where they lie (the inventory's
    // updatedRows()): only those are compared and repainted, unless the search, filter or
    // order shown depends on what changed. Without rows, the whole list is compared.
    bool setProducts(const QList<Product>& products, const std::optional<QList<qsizetype>>& changedRows);
    // Applies a new search, filter and sort (always a reset).
    void setQuery(const QString& search, InventoryFilter filter, InventorySort sort);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Product& productAt(int row) const { return products_[rows_[size_t(row)]]; }
    // The row showing that product, or -1.
    int rowOfId(const QString& id) const;
    int totalCount() const { return int(products_.size()); }
    const InventoryStats& stats() const { return stats_; }
    InventoryFilter filter() const { return filter_; }

private:
    std::vector<int> visibleRows() const;
    void countStats();
    // Adds (sign 1) or takes away (sign -1) one product's share of the counts.
    void countProduct(const Product& p, int sign);

    QList<Product> products_;
    // Lower-case name and barcode of each product, made once per load for the live search.
    std::vector<QString> nameKeys_;
    std::vector<QString> codeKeys_;
    std::vector<int> rows_; // indexes into products_, in display order
    QString needle_;
    InventoryFilter filter_ = InventoryFilter::Todos;
    InventorySort sort_ = InventorySort::Nombre;
    InventoryStats stats_;
};

// Paints a product card: icon, name with the "DESACTIVADO" badge, barcode, the stock buttons and
// chip, the price, the pause or "Reactivar" button, edit and delete. Clicks on the painted
// buttons become rowAction().
class ProductRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 78;

    explicit ProductRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where each button of a card in rect sits (for clicks, tooltips and tests).
    static QRect buttonRect(const QRect& rect, const Product& product, RowAction action);
    static QString toolTip(const Product& product, RowAction action);
    // The mouse left the list: no button stays highlighted.
    void clearHover();
    // The mouse is at pos over the card of index (invalid: over no card). True when the
    // highlighted button changed.
    bool setHover(const QModelIndex& index, const QRect& rect, const QPoint& pos);

signals:
    void rowAction(int row, RowAction action);

private:
    const QPixmap& cachedIcon(int kind, const QColor& color, int size) const;
    std::optional<RowAction> actionAt(const QRect& rect, const Product& product, const QPoint& pos) const;

    mutable QHash<QString, QPixmap> icons_;
    int hoverRow_ = -1;
    std::optional<RowAction> hoverAction_;
};

// The list with the cards' keys: arrows move between products, "+" and "-" change the stock,
// Enter edits, Delete deletes, Ctrl+D withdraws or reactivates. Typed text goes to the search
// field, so a scan is never lost while the list has the focus.
class ProductListView : public QListView {
    Q_OBJECT
public:
    explicit ProductListView(QWidget* parent = nullptr);

    // The product id under the keyboard cursor, or "".
    QString currentProductId() const;
    // After a reset: the cursor back on that product (or on the same row when it left the
    // list) and the scroll position as it was.
    void restorePlace(const QString& productId, int fallbackRow, int scrollValue);

signals:
    void rowAction(int row, RowAction action);
    // Up on the first row: back to the search field.
    void leftTop();
    void typed(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
