#pragma once

// The screen as pictures: the region a player drags over the frozen screen, and
// what the screen shows in a region. Regions are in the screens' real pixels,
// whatever scale Qt draws the desktop at.

#include <QPoint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qt/shared_screen.h"
#include "platform/qt/x11_capture.h"
#include "window/window_core.h"

class QImage;
class QString;
class QScreen;
class QWidget;

namespace vex::platform {

// Every picture of the screen the program takes comes from here, on every
// desktop: the X11 windows under the region first (X11, XWayland), then what
// the desktop itself offers where no X11 window is there to ask (Wayland).
class ScreenPictures {
public:
    // For the desktop's screen sharing (Wayland): status shows a text (GBK) in
    // the status bar, shown gives the text it shows, parent names the window
    // the desktop's dialog belongs to, in the portal's terms.
    ScreenPictures(std::function<void(std::string_view)> status, std::function<std::string()> shown,
                   std::function<QString()> parent);
    ScreenPictures(const ScreenPictures&) = delete;
    ScreenPictures& operator=(const ScreenPictures&) = delete;

    // How this desktop gives the screen's picture: None where 识题 cannot work
    // at all, Refused once the player said no to the desktop's sharing.
    [[nodiscard]] ScreenAccess access() const;
    // A region is set: where only the desktop's sharing can give it, the
    // desktop is asked now, so that the first reading need not wait.
    void prepare();

    // Freezes every screen, shows it dimmed and lets the player drag a
    // rectangle; Esc or a click without a drag cancels. One window over each
    // screen, which no window manager places.
    [[nodiscard]] std::optional<Rect> selectRegion(QWidget* parent, const RegionQuestion& question);

    // What the other programs' windows show in region now, ARGB; nothing when
    // the desktop gives no picture of it.
    [[nodiscard]] std::optional<ScreenPicture> capture(const Rect& region);

private:
    // What screen shows now, in its real pixels, without this program's
    // windows; alpha 0 where the desktop gives no picture (the live screen
    // then shows through the overlay).
    QImage frozen(QScreen* screen);

    // Where no X11 window is there to ask: Wayland without X11.
    [[nodiscard]] bool sharedOnly() const;

    X11Capture x11_;
    SharedScreen shared_;
};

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
