#pragma once

// Small helpers shared by the cash, cart, debt and sales tests.

#include "test_support.h"

#include "core/errors.h"
#include "core/ids.h"
#include "models/product.h"
#include "models/user.h"

#include <QString>

#include <functional>

namespace money {

inline Product product(const QString& id, const QString& nombre, qint64 stock, double precio)
{
    Product p;
    p.id = id;
    p.codigo_barras = QStringLiteral("750") + id;
    p.nombre = nombre;
    p.stock = stock;
    p.precio_compra = precio / 2;
    p.precio_venta = precio;
    return p;
}

// Stores the product as given and returns it.
inline Product storeProduct(TestDb& t, const QString& id, const QString& nombre, qint64 stock, double precio)
{
    const Product p = product(id, nombre, stock, precio);
    t.db().execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                  "precio_venta, activo) VALUES (?, ?, ?, ?, ?, ?, 1)"),
                   {p.id, p.codigo_barras, p.nombre, p.stock, p.precio_compra, p.precio_venta});
    return p;
}

inline qint64 stockOf(TestDb& t, const QString& id)
{
    return t.db().query(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {id}).first()
        .value(QStringLiteral("stock")).toLongLong();
}

inline qint64 count(TestDb& t, const QString& table)
{
    return t.db().query(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).first()
        .value(QStringLiteral("n")).toLongLong();
}

// A seeded account by its role.
inline User user(TestDb& t, const QString& rol)
{
    return User::fromMap(t.db().query(QStringLiteral("SELECT * FROM users WHERE rol = ? LIMIT 1"), {rol}).first());
}

// The message of the refusal work raised; empty when it raised none.
inline QString refusal(const std::function<void()>& work)
{
    try {
        work();
    } catch (const AppException& e) {
        return e.message();
    }
    return QString();
}

} // namespace money
