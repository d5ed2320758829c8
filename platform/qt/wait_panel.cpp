#include "platform/qt/wait_panel.h"

#include <QPalette>

namespace plat {

TRAWaitPanel::TRAWaitPanel(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  // The bar in the button-face colour, running over the button shadow.
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::Button));
  colours.setColor(QPalette::Highlight, colours.color(QPalette::Dark));
  setPalette(colours);
  SetActive(false);
}

void TRAWaitPanel::SetActive(bool Value) {
  active_ = Value;
  // A range of 0 to 0 is Qt's running (busy) bar; 0 to 1 at 0 stands still.
  if (Value) {
    setRange(0, 0);
  } else {
    setRange(0, 1);
    setValue(0);
  }
}

}  // namespace plat
