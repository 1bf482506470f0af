#pragma once

// The system-wide key on X11, and bringing the window to the front from it: a
// passive grab of the key on the root window through XCB, and activation by a
// _NET_ACTIVE_WINDOW request as a pager makes it (source indication 2), which
// window managers' focus-stealing prevention lets through. Nothing of this
// exists on a Wayland display without X11.

#include <QAbstractNativeEventFilter>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "window/hotkey.h"

class QWidget;
struct xcb_connection_t;

namespace vex::platform {

class X11Keys final : public QAbstractNativeEventFilter {
public:
    // pressed runs for each press of a registered combination, with its use.
    explicit X11Keys(std::function<void(HotkeyUse)> pressed);
    ~X11Keys() override;
    X11Keys(const X11Keys&) = delete;
    X11Keys& operator=(const X11Keys&) = delete;

    // True on an X11 display.
    [[nodiscard]] bool available() const { return connection_ != nullptr; }
    // Grabs the combination of a use (releasing the one before); Taken when
    // another client holds it.
    HotkeyResult set(HotkeyUse use, std::optional<Hotkey> hotkey);

    // True when window is the active window.
    [[nodiscard]] bool isActive(const QWidget& window) const;
    // Shows window, restored and raised, and asks the window manager to make it
    // active; the window active before is remembered for giveBack().
    void activate(QWidget& window);
    // Asks the window manager to make the window active before activate() the
    // active one again.
    void giveBack(const QWidget& window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint8_t keycode = 0;  // 0: nothing grabbed
        std::uint16_t modifiers = 0;
    };
    void ungrab(Grab& grab);
    std::uint32_t activeWindow() const;
    void requestActive(std::uint32_t window, std::uint32_t current);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::function<void(HotkeyUse)> pressed_;
    std::array<Grab, kHotkeyUses> grabs_{};  // by HotkeyUse
    std::uint32_t lastPress_ = 0;        // the X server time of the last press, for the requests
    std::uint32_t before_ = 0;           // the window active before activate()
    std::uint32_t netActiveWindow_ = 0;  // the atom
};

}  // namespace vex::platform
