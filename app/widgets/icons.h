#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line icons drawn in code on a 24 x 24 grid, in any colour and size.
enum class Icon {
    Person,
    People,
    PersonAdd,
    Account,    // person in a circle
    Admin,      // shield with a check
    Lock,
    Eye,
    EyeOff,
    PointOfSale,
    Inventory,
    Wallet,
    CreditScore,
    History,
    Receipt,
    BarChart,
    Settings,
    MenuCollapse,
    MenuExpand,
    Logout,
    Edit,
    Delete,
    CreditCard,
    Store,
    Save,
    Check,
    Plus,
    Minus,
    Close,
    Search,
    Calendar,
    Refresh,
    Download,
    Cash,
    QrCode,
    Warning,
    Info,
    Cart,       // shopping cart
    Scale,      // weighing scale: goods sold by weight
    ArrowDown,  // money in
    ArrowUp,    // money out
    LockOpen,
    TouchApp,   // a hand pointing: "choose something"
    Pause,      // two bars in a circle: withdrawn from sale
    Log,        // a clipboard with a list: the activity log
};

// The icon drawn at size x size device-independent pixels.
QPixmap iconPixmap(Icon icon, const QColor& color, int size = 24, qreal devicePixelRatio = 2.0);
// An icon for a push button beside its text: the drawing with a gap after it. Use with
// setIconSize(buttonIconSize(size)).
QIcon makeButtonIcon(Icon icon, const QColor& color, int size = 20);
QSize buttonIconSize(int size = 20);
// A QIcon holding the drawing for normal and disabled states.
QIcon makeIcon(Icon icon, const QColor& color, int size = 24);
