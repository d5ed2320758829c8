/*
 * Two stacked arrow buttons step a number; clicks, range changes and attaching an edit all end in
 * SetPosition, which clamps the number and writes it to the edit.
 */
#include "platform/qt/up_down.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace plat {

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  UpButton = new QToolButton(this);
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(this);
  DownButton->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {UpButton, DownButton}) {
    button->setAutoRepeat(true);
    // A click on an arrow leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
  }
  QObject::connect(UpButton, &QToolButton::clicked, this, [this] { StepUp(); });
  QObject::connect(DownButton, &QToolButton::clicked, this, [this] { StepDown(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(UpButton);
  layout->addWidget(DownButton);
}

void TUpDown::SetAssociate(QLineEdit* Edit) {
  associate_ = Edit;
  SetPosition(position_);
}

void TUpDown::SetRange(int Min, int Max) {
  min_ = Min;
  // std::clamp needs ordered bounds, so a Max below Min is raised to Min: SetRange(5, 2) leaves
  // only 5.
  max_ = std::max(Min, Max);
  SetPosition(position_);
}

void TUpDown::SetPosition(int Value) {
  position_ = std::clamp(Value, min_, max_);
  if (associate_) associate_->setText(QString::number(position_));
}

}  // namespace plat
