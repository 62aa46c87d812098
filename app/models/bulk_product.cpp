/*
 * Converts a bulk product between its database row and the struct; toMap leaves the scale code
 * out.
 */
#include "models/bulk_product.h"

#include "models/row_reader.h"

BulkProduct BulkProduct::fromMap(const Row& r)
{
    // A missing column gives an empty code instead of an invalid value.
    const QVariant code = r.value(QStringLiteral("codigo_bascula"));
    return BulkProduct{row::text(r, "id"), row::text(r, "nombre"), row::real(r, "precio_base"),
                       code.isValid() ? code.toString() : QString()};
}

Row BulkProduct::toMap() const
{
    return Row{{QStringLiteral("id"), id}, {QStringLiteral("nombre"), nombre},
               {QStringLiteral("precio_base"), precio_base}};
}
