#pragma once

// The screen's picture where a program may not read it itself (a Wayland
// desktop): the desktop's ScreenCast portal shares one monitor after the
// player's answer to the desktop's own dialog, and a PipeWire stream then
// brings its frames. One stream stays open while a region is set; its newest
// frame is kept, and a capture copies the region out of it.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "window/window_core.h"

namespace vex::platform {

// Where a shared monitor lies on the desktop: its place in the desktop's
// logical pixels (what the portal says) and the scale the desktop draws it at.
struct SharedMonitor {
    QRect place;
    double scale = 1.0;
};

// The part of a frame of a shared monitor that shows region (the desktop's real
// pixels: the monitor's origin plus its logical distance from there times its
// scale), in the frame's pixels, cut to the frame; empty when the region lies
// off the monitor. A frame need not have the monitor's real size (a desktop may
// send frames scaled): the region is scaled with it.
[[nodiscard]] QRect frameRectOf(const Rect& region, const SharedMonitor& monitor, QSize frame);

// The region's picture out of a frame (ARGB, the region's own size); nothing
// when the region lies off the monitor or the frame is empty.
[[nodiscard]] std::optional<ScreenPicture> regionOfFrame(const QImage& frame,
                                                         const SharedMonitor& monitor,
                                                         const Rect& region);

class ScreenCastPortal {
public:
    enum class State {
        Idle,       // no session
        Asking,     // waiting for the desktop's answer (its dialog may be open)
        Streaming,  // shared: frames come
        Refused,    // the player or the desktop said no
        Failed      // no portal, no ScreenCast, or the stream broke
    };

    // changed: called on the program's thread after every change of state.
    explicit ScreenCastPortal(std::function<void()> changed = {});
    ~ScreenCastPortal();
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // True when the session bus has a ScreenCast portal that shares monitors.
    [[nodiscard]] static bool available();

    [[nodiscard]] State state() const;
    // Starts sharing unless it runs or is being asked for. Once the player
    // agreed, later sessions of this run ask no more (the desktop's restore
    // token, kept in memory only). parent: the window the desktop's dialog
    // belongs to, as the portal names one ("x11:" and its id in hex), or "".
    void start(const QString& parent = {});
    // Ends the session and the stream.
    void stop();
    // Waits, handling events but no input, until the session streams and a first
    // frame came, or it was refused or failed, or boundMs passed.
    bool waitForFrame(int boundMs);
    // The newest frame (a copy of its own) and where its monitor is.
    [[nodiscard]] std::optional<std::pair<QImage, SharedMonitor>> newestFrame() const;
    // The region out of the newest frame.
    [[nodiscard]] std::optional<ScreenPicture> grab(const Rect& region) const;

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace vex::platform
