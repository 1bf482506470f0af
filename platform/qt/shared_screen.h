#pragma once

// The screen as the desktop shares it where the program cannot read it itself
// (Wayland): the desktop's ScreenCast portal, asked when a region is first set
// and kept open from then on. One place for 识题's capture, the region
// overlay's frozen picture, and what the status bar says meanwhile.

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "window/window_core.h"

class QScreen;

namespace vex::platform {

class ScreenCastPortal;

class SharedScreen {
public:
    // status: shows a text (GBK) in the status bar; shown: the text it shows;
    // parent: the window the desktop's dialog belongs to, in the portal's terms.
    SharedScreen(std::function<void(std::string_view)> status, std::function<std::string()> shown,
                 std::function<QString()> parent);
    ~SharedScreen();
    SharedScreen(const SharedScreen&) = delete;
    SharedScreen& operator=(const SharedScreen&) = delete;

    // How the desktop shares its screen now.
    [[nodiscard]] ScreenAccess access() const;
    // A region is set: the desktop is asked now (its dialog may open), so that
    // the first reading need not wait.
    void prepare();
    // What the shared monitor shows in region now (its newest frame), after the
    // player's answer if the desktop still waits for it. Nothing when refused.
    [[nodiscard]] std::optional<ScreenPicture> capture(const Rect& region);
    // What screen shows now, in its real pixels; a null image off the shared
    // monitor or when refused.
    [[nodiscard]] QImage frozen(QScreen* screen);

private:
    ScreenCastPortal& portal();
    void changed();
    // The portal streams with a frame in hand.
    bool frame();

    std::function<void(std::string_view)> status_;
    std::function<std::string()> shown_;
    std::function<QString()> parent_;
    std::unique_ptr<ScreenCastPortal> portal_;  // made when first needed
    mutable std::optional<bool> available_;
};

}  // namespace vex::platform
