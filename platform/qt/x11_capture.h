#pragma once

// The screen's pictures on X11 and XWayland, taken from the windows of other
// programs themselves (xcb_get_image on each top-level window) rather than from
// the screen: this process's own windows (main window, dialogs, menus, the
// region overlay) are never in them, and on XWayland, where the root window
// has no contents, an X11 game's window still gives its pixels, also while a
// Wayland window covers it.
//
// On an X11 server without a compositing manager a covered part of a window
// has no pixels of its own: what covers it is what get_image returns. The
// Composite extension's automatic redirection of the root's children gives
// each top-level window a pixmap of its own, which the server itself puts on
// the screen; it is asked for, there only, as long as this object lives.
// Measured here: get_image of a game's 212x38 region 0.3 ms (median; Xvfb
// with jwm, Xorg with two monitors, XWayland on Weston alike), a whole
// screen's picture for the overlay 2.7 ms (800x600) to 4.9 ms (1280x800). The cost is one
// pixmap per top-level window (a 1920x1080 game: 8 MiB) and the server's copy
// of each changed area to the screen. The other way, our windows stepping out
// of the picture (unmapped, captured, mapped again), shows as a flash at every
// capture, goes through the window manager (which may move or re-stack them)
// and needs the game to repaint what they uncovered, which no program is bound
// to do in time.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace vex::platform {

class X11Capture {
public:
    // On Qt's X11 connection; unavailable() on any other platform.
    X11Capture();
    ~X11Capture();
    X11Capture(const X11Capture&) = delete;
    X11Capture& operator=(const X11Capture&) = delete;

    [[nodiscard]] bool available() const { return connection_ != nullptr; }
    // An XWayland server: its root has no contents, Wayland windows are not in it.
    [[nodiscard]] bool xwayland() const { return xwayland_; }

    // The desktop in rect (X pixels, which are the screen's real ones) as the
    // other programs' windows show it, ARGB32. Alpha 0 where no picture is to
    // be had: under this process's windows where no other window is, and the
    // root on XWayland. Nothing where the server gives no picture at all.
    [[nodiscard]] std::optional<QImage> picture(const QRect& rect) const;

private:
    struct TopWindow {
        std::uint32_t id = 0;
        QRect area;  // inside its border, in root coordinates
        bool own = false;
    };
    // The root's viewable children, bottom first.
    std::vector<TopWindow> stack() const;
    // The root's children that hold one of this process's windows.
    std::vector<std::uint32_t> ownTopWindows() const;
    // Copies what window shows in part (root coordinates, inside the window)
    // into image, whose top left is at origin; false when the server refused.
    bool copyFrom(std::uint32_t window, QPoint windowOrigin, const QRect& part, QImage& image,
                  QPoint origin) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    QRect screen_;  // the root's area
    bool xwayland_ = false;
    bool redirected_ = false;
};

}  // namespace vex::platform
