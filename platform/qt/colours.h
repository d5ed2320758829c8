#pragma once
// Colours at the widget boundary: the system's window colour, and fixed
// backgrounds that keep their text readable whatever palette the desktop
// uses. A widget that gets a background of its own gets its text colour in
// the same step: the palette's text colour when it reads well on that
// background, else black or white, whichever reads better. So light fixed
// backgrounds look as designed on a light desktop and still carry dark text
// on a dark one.
#include <QColor>

#include "platform/color.h"

class QWidget;

namespace plat {

QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);

// The system's window colour (clWindow): the base colour of the
// application's palette, the background of lists and edits.
TColor WindowColor();

// The contrast ratio of two colours by their relative luminance, from 1
// (the same) to 21 (black on white).
double ContrastRatio(const QColor& A, const QColor& B);

// Text with at least this contrast to its background counts as readable.
inline constexpr double kReadableContrast = 4.5;

// The text colour to draw on Background when Preferred is the palette's.
QColor ReadableTextOn(const QColor& Background, const QColor& Preferred);

// Background for Widget's viewport and window, with a readable text colour
// set together with it.
void SetBackgroundAndText(QWidget& Widget, TColor Background);

}  // namespace plat
