#pragma once

#include "core/database/sqlite.h"
#include "core/errors.h"

#include <QString>

// The Spanish message for a uniqueness failure a user can cause from a screen (a user name
// already taken, ...), or an empty text when the failure is not one of those. Other database
// errors keep SQLite's own text.
QString constraintMessage(const DatabaseError& error);

// Runs one write; a uniqueness failure with a message above becomes an AppException carrying
// it, anything else propagates unchanged.
template <class F>
auto explainingConstraints(F&& write)
{
    try {
        return write();
    } catch (const DatabaseError& e) {
        const QString message = constraintMessage(e);
        if (message.isEmpty()) throw;
        throw AppException(message);
    }
}
