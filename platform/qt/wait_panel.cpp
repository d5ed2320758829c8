#include "platform/qt/wait_panel.h"

#include <QPainter>
#include <QPalette>
#include <QTimerEvent>

namespace plat {
namespace {

// The block is a quarter of the strip and runs from beyond the left edge
// to beyond the right one in this many steps.
constexpr int kStepsPerRun = 40;

}  // namespace

TRAWaitPanel::TRAWaitPanel(QWidget* parent) : QWidget(parent) {
  // The strip in the button-face colour, the block in the button shadow.
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::Button));
  colours.setColor(QPalette::Highlight, colours.color(QPalette::Dark));
  setPalette(colours);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(4);
}

void TRAWaitPanel::SetActive(bool Value) {
  if (Value == active_) return;
  active_ = Value;
  step_ = 0;
  UpdateTimer();
  update();
}

void TRAWaitPanel::UpdateTimer() {
  if (active_ && isVisible()) {
    if (!timer_.isActive()) timer_.start(kStepMs, Qt::CoarseTimer, this);
  } else {
    timer_.stop();
  }
}

void TRAWaitPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateTimer();
}

void TRAWaitPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTimer();
}

void TRAWaitPanel::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  step_ = (step_ + 1) % kStepsPerRun;
  update();
}

void TRAWaitPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect strip = rect();
  painter.fillRect(strip, palette().color(QPalette::Base));
  if (!active_) return;
  const int block = std::max(1, strip.width() / 4);
  const int travel = strip.width() + block;
  const int left = -block + travel * step_ / kStepsPerRun;
  painter.fillRect(QRect(left, strip.top(), block, strip.height()), palette().color(QPalette::Highlight));
}

}  // namespace plat
