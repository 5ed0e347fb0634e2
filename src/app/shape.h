// A plain painted shape, filled and outlined, that takes no part in any behaviour.
#pragma once

#include <QColor>
#include <QWidget>

namespace quernel {

class ShapeWidget : public QWidget {
 public:
  enum class Kind { Rectangle, RoundRectangle };

  ShapeWidget(Kind kind, QColor brush, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
  QColor brush_;
};

}  // namespace quernel
