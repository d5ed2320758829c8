#pragma once
// A wait bar: a thin strip that runs while Active, to show that the program
// is busy without saying how far it is.
#include <QProgressBar>

namespace plat {

class TRAWaitPanel : public QProgressBar {
 public:
  explicit TRAWaitPanel(QWidget* parent = nullptr);
  bool Active() const { return active_; }
  void SetActive(bool Value);

 private:
  bool active_ = false;
};

}  // namespace plat
