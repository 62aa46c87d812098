#pragma once

#include "widgets/icons.h"

#include <QRgb>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The top of a settings card: a tinted icon tile, the title and a wrapped description.
// Returns the column holding the title and the description, for further lines under them;
// the heading row itself is added to the card's layout. A trailing widget (a switch) ends the row.
QVBoxLayout* addCardHeading(QWidget* card, QVBoxLayout* cardColumn, Icon icon, QRgb tint, const QString& title,
                            const QString& about, QWidget* trailing = nullptr);
