#pragma once
// A wait bar: a thin strip with a block that runs along it while Active, to
// show that the program is busy without saying how far it is. Its own timer
// moves the block while it is active and shown, and nothing runs otherwise
// (a style's busy progress bar may go on animating once it was busy).
#include <QBasicTimer>
#include <QWidget>

namespace plat {

class TRAWaitPanel : public QWidget {
 public:
  // The block moves one step per period.
  static constexpr int kStepMs = 40;

  explicit TRAWaitPanel(QWidget* parent = nullptr);
  bool Active() const { return active_; }
  void SetActive(bool Value);
  // True while the block's timer runs.
  bool Running() const { return timer_.isActive(); }
  int Step() const { return step_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateTimer();
  bool active_ = false;
  int step_ = 0;
  QBasicTimer timer_;
};

}  // namespace plat
