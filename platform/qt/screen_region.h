#pragma once

// The screen as pictures: the region a player drags over the frozen screen, and
// what the screen shows in a region. Regions are in the screens' real pixels,
// whatever scale Qt draws the desktop at.

#include <functional>
#include <optional>

#include "window/window_core.h"

class QPixmap;
class QScreen;
class QWidget;

namespace vex::platform {

// Freezes every screen, shows it dimmed and lets the player drag a rectangle;
// Esc or a click without a drag cancels. picture gives a screen's frozen
// picture where the program cannot take it itself (none: Qt takes it).
[[nodiscard]] std::optional<Rect> selectScreenRegion(
    QWidget* parent, const RegionQuestion& question,
    const std::function<QPixmap(QScreen*)>& picture = {});

// What the screens show in region now, ARGB.
[[nodiscard]] std::optional<ScreenPicture> grabScreenRegion(const Rect& region);

}  // namespace vex::platform
