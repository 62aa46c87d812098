#pragma once

#include <functional>

class Database;

// The reports' per-day figures, kept in step with the sales by triggers, so every writer of
// sales, lines, returns and voids updates them in its own transaction and a report over a
// long period reads days instead of sales lines. Every figure is net of voids and returns,
// and a return counts against its sale's day, as the one pass over the sales counts it.
//
//   report_days      day text "yyyy-MM-dd": sales not voided, their net total in cents, and
//                    count and cents of those paid in cash and by card.
//   report_hours     day and hour (-1 for a stamp without a readable hour): sales and cents.
//   report_products  period and product key: net units, net cents (units times the line's
//                    price in cents) and the name of the period's first line. The period is
//                    a day (yyyymmdd), a month (yyyymm) or a year (yyyy), so a long range
//                    reads its whole years and months instead of their days.
//   report_product_keys  product id -> the small integer key above.
namespace reportAggregates {

// Creates the tables and triggers; each statement can run again on a file that has them.
void createSchema(Database& db);

// Builds the tables from the sales already stored, a month at a time; progress(done, total)
// is called between steps (done == total at the end). Runs inside the caller's transaction.
void build(Database& db, const std::function<void(int done, int total)>& progress = {});

} // namespace reportAggregates
