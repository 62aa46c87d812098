#pragma once

#include <QtGlobal>

// A stored amount in millionths, by the same rule as toCents (the shortest decimal a person
// reads, half away from zero): for figures exact beyond the cent, such as a profit over
// purchase prices typed with more decimals. Beyond +-kMaxCents millionths it saturates.
qint64 toMillionths(double amount);
