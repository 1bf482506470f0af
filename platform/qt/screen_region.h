#pragma once

// The screen as pictures: the region a player drags over the frozen screen, and
// what the screen shows in a region. Regions are in the screens' real pixels,
// whatever scale Qt draws the desktop at.

#include <QPoint>
#include <optional>

#include "window/window_core.h"

class QScreen;
class QWidget;

namespace vex::platform {

// Freezes every screen, shows it dimmed and lets the player drag a rectangle;
// Esc or a click without a drag cancels.
[[nodiscard]] std::optional<Rect> selectScreenRegion(QWidget* parent,
                                                     const RegionQuestion& question);

// What the screens show in region now, ARGB.
[[nodiscard]] std::optional<ScreenPicture> grabScreenRegion(const Rect& region);

}  // namespace vex::platform

namespace vex::platform {

// Where a region (real pixels) is shown: the screen that holds its centre (else
// the primary one), its area in real pixels, and a real point there in Qt's
// logical desktop pixels.
struct ScreenOfRegion {
    QScreen* screen = nullptr;
    Rect area;
};
[[nodiscard]] ScreenOfRegion screenOfRegion(const Rect& region);
[[nodiscard]] QPoint logicalOfReal(const QScreen* screen, QPoint real);

}  // namespace vex::platform
