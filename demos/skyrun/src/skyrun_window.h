// The flythrough window: the buildings and the ground grid drawn as lines with the 2-D painter,
// the eye steered by the controller's motion, buttons and keys switching the modes.
#pragma once

#include <QPen>
#include <QPixmap>
#include <QWidget>
#include <optional>
#include <string>

#include "controller.h"
#include "flythrough.h"
#include "line_models.h"

class QPainter;

namespace skyrun {

class SkyrunWindow : public QWidget {
  public:
    // Square, at the desktop's top left, with a side of 0.8 of the desktop's smaller side.
    SkyrunWindow(const Controller& controller, std::string help_page, const QIcon& icon);

    const Flythrough& flight() const { return flight_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void take_messages();
    void handle_event(const KntEvent& event);
    void draw_frame(QPainter& painter);
    void open_help() const;

    const Controller& controller_;
    std::string help_page_;
    LineModel buildings_ = buildings();
    LineModel grid_ = ground_grid();
    QPen building_pen_{Qt::white, 0};
    QPen grid_pen_{QColor(0, 255, 0), 0};
    Flythrough flight_;
    int width_ = 0;
    int height_ = 0;
    int side_ = 0;  // the smaller of width and height: the square the scene is centred in
    std::optional<QPixmap> buffer_;
};

}  // namespace skyrun
