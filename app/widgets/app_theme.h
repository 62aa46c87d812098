#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

// The one dark theme of the application. Screens take their colours from here and mark
// widgets with a style role instead of writing their own style sheets.
namespace theme {

inline constexpr QRgb kAccent = 0xFF4A90D9;     // primary; white text on it
inline constexpr QRgb kSecondary = 0xFF5BA0E8;  // black text on it
inline constexpr QRgb kError = 0xFFCF6679;      // black text on it
inline constexpr QRgb kSurface = 0xFF1B1E2B;    // cards, dialogs, app bars, notices
inline constexpr QRgb kBackground = 0xFF12141C; // screen background
inline constexpr QRgb kDivider = 0xFF2A2D3A;
inline constexpr QRgb kText = 0xFFE0E0E0;       // large body text and text on surface
inline constexpr QRgb kTextMedium = 0xFFBDBDBD; // medium body text
inline constexpr QRgb kTextMuted = 0xFF8A8FA3;  // hints, captions, inactive entries
inline constexpr QRgb kInput = 0xFF232738;      // text field background
// Meaning colours of notices and badges.
inline constexpr QRgb kRed = 0xFFE53935;
inline constexpr QRgb kGreen = 0xFF43A047;
inline constexpr QRgb kPurple = 0xFF7E57C2; // card payments
inline constexpr QRgb kPurpleLight = 0xFFB39DDB;
inline constexpr QRgb kOrange = 0xFFF5A623;
inline constexpr QRgb kGrey = 0xFF616161;

inline QColor color(QRgb rgb) { return QColor::fromRgba(rgb); }
// "#rrggbb" (or "#aarrggbb" when not opaque) for style sheets.
QString css(QRgb rgb);
// rgba(...) text with the given alpha (0-255), for tints in style sheets.
QString cssAlpha(QRgb rgb, int alpha);

// Fusion style, the dark palette and the application style sheet.
void apply(QApplication& app);

// Style roles understood by the application style sheet (property "role"):
//   "card"       surface panel, corners rounded by 12
//   "appbar"     flat surface bar
//   "title"      large white bold heading; "subtitle" medium grey text; "caption" small muted text
//   "error"      text in the error colour
//   "primary"    raised accent button (default for QPushButton)
//   "secondary"  outlined button; "danger" red raised button; "text" flat text button
//   "segment"    one checkable part of a choice (checked = accent)
void setRole(QWidget* widget, const char* role);

// The application logo at size x size, corners rounded.
QPixmap logo(int size);

} // namespace theme
