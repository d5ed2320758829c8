#include "platform/qt/colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace plat {
namespace {

double Channel(int Value) {
  const double c = Value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& Color) {
  return 0.2126 * Channel(Color.red()) + 0.7152 * Channel(Color.green()) + 0.0722 * Channel(Color.blue());
}

}  // namespace

QColor ToQColor(TColor Color) { return QColor(Color.R, Color.G, Color.B); }

TColor FromQColor(const QColor& Color) {
  return {static_cast<std::uint8_t>(Color.red()), static_cast<std::uint8_t>(Color.green()),
          static_cast<std::uint8_t>(Color.blue())};
}

TColor WindowColor() { return FromQColor(QApplication::palette().color(QPalette::Active, QPalette::Base)); }

double ContrastRatio(const QColor& A, const QColor& B) {
  const double a = Luminance(A), b = Luminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableTextOn(const QColor& Background, const QColor& Preferred) {
  if (ContrastRatio(Background, Preferred) >= kReadableContrast) return Preferred;
  const QColor black(Qt::black), white(Qt::white);
  return ContrastRatio(Background, black) >= ContrastRatio(Background, white) ? black : white;
}

void SetBackgroundAndText(QWidget& Widget, TColor Background) {
  const QColor back = ToQColor(Background);
  const QPalette base = QApplication::palette();
  QPalette p = Widget.palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Base, back);
    p.setColor(group, QPalette::AlternateBase, back);
    p.setColor(group, QPalette::Window, back);
    const QColor text = ReadableTextOn(back, base.color(group, QPalette::Text));
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::WindowText, text);
  }
  Widget.setPalette(p);
}

}  // namespace plat
