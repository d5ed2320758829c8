#pragma once
// An up-down control: two small arrow buttons that step a position between
// Min and Max (no wrapping) and write it into the edit they are attached to,
// so that a read-only edit can still be changed by them.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace plat {

class TUpDown : public QWidget {
 public:
  explicit TUpDown(QWidget* parent = nullptr);

  // The edit that shows the position; it gets the position at once.
  void SetAssociate(QLineEdit* Edit);
  void SetRange(int Min, int Max);
  void SetPosition(int Value);  // kept within the range
  int Position() const { return position_; }
  int Min() const { return min_; }
  int Max() const { return max_; }

  void StepUp() { SetPosition(position_ + 1); }
  void StepDown() { SetPosition(position_ - 1); }

  QToolButton* UpButton;
  QToolButton* DownButton;

 private:
  QLineEdit* associate_ = nullptr;
  int min_ = 0;
  int max_ = 100;  // the class library's default upper bound
  int position_ = 0;
};

}  // namespace plat
