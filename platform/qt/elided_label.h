#pragma once
// A one-line label whose text never widens its window: it asks its layout
// for the whole text's width, takes less when that is all there is, and
// then shows the text shortened with "..." (at the end Elide names). Its
// text() stays the whole text.
#include <QLabel>

namespace plat {

class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(Qt::TextElideMode Elide, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  // The text as it is shown now.
  QString ShownText() const;
  // Where a text too long for the label loses its characters.
  Qt::TextElideMode ElideMode() const { return elide_; }
  void SetElideMode(Qt::TextElideMode Elide);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::TextElideMode elide_;
};

}  // namespace plat
