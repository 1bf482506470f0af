#include "platform/qt/x11_keys.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <memory>

namespace vex::platform {
namespace {

// X keysyms of the keys a combination may end in.
std::uint32_t keysymOf(std::uint32_t key) {
    if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';  // XK_a..XK_z
    if (key >= '0' && key <= '9') return key;              // XK_0..XK_9
    return 0xFFBE + (key - kF1);                           // XK_F1..
}

// The modifier bits of a combination. Alt is Mod1 and the Windows key Super,
// Mod4, on every keyboard map X servers ship with.
std::uint16_t modifierMask(unsigned modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & kCtrl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kAlt) mask |= XCB_MOD_MASK_1;
    if (modifiers & kShift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kWin) mask |= XCB_MOD_MASK_4;
    return mask;
}

// A grab names exact modifier states: Caps Lock (Lock) and Num Lock (Mod2) on
// or off must not make the key miss, so each combination is grabbed in all four.
constexpr std::array<std::uint16_t, 4> kLockVariants = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

X11Keys::X11Keys(std::function<void(HotkeyUse)> pressed) : pressed_(std::move(pressed)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    connection_ = x11->connection();
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    constexpr std::string_view name = "_NET_ACTIVE_WINDOW";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection_,
                              xcb_intern_atom(connection_, 0, name.size(), name.data()), nullptr),
        &std::free);
    if (atom) netActiveWindow_ = atom->atom;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Keys::~X11Keys() {
    if (!connection_) return;
    for (Grab& grab : grabs_) ungrab(grab);
    xcb_flush(connection_);
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11Keys::ungrab(Grab& grab) {
    if (grab.keycode == 0) return;
    for (const std::uint16_t lock : kLockVariants)
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | lock);
    grab.keycode = 0;
}

HotkeyResult X11Keys::set(HotkeyUse use, std::optional<Hotkey> hotkey) {
    if (!connection_) return HotkeyResult::Unavailable;
    Grab& grab = grabs_[static_cast<std::size_t>(use)];
    ungrab(grab);
    if (!hotkey) {
        xcb_flush(connection_);
        return HotkeyResult::Registered;
    }
    // The key's code on this keyboard map: the first that gives its keysym
    // unshifted.
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const std::uint8_t first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr),
        &std::free);
    if (!map) return HotkeyResult::Unavailable;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const std::uint32_t wanted = keysymOf(hotkey->key);
    std::uint8_t keycode = 0;
    for (unsigned i = 0; i < count && keycode == 0; ++i)
        if (syms[i * map->keysyms_per_keycode] == wanted)
            keycode = static_cast<std::uint8_t>(first + i);
    if (keycode == 0) return HotkeyResult::Unavailable;

    const std::uint16_t mask = modifierMask(hotkey->modifiers);
    std::array<xcb_void_cookie_t, kLockVariants.size()> cookies{};
    for (std::size_t i = 0; i < kLockVariants.size(); ++i)
        cookies[i] = xcb_grab_key_checked(connection_, 1, root_, mask | kLockVariants[i], keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool taken = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        // BadAccess: another client has grabbed the same key.
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    grab = {keycode, mask};
    if (taken) {
        ungrab(grab);
        xcb_flush(connection_);
        return HotkeyResult::Taken;
    }
    return HotkeyResult::Registered;
}

bool X11Keys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // Only the grabs on the root window are hotkeys: a key pressed while a
    // window of the program holds the keyboard (the hotkey dialog) is that window's.
    if (press->event != root_) return false;
    const auto locks = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    for (std::size_t use = 0; use < grabs_.size(); ++use) {
        const Grab& grab = grabs_[use];
        if (grab.keycode == 0 || press->detail != grab.keycode ||
            (press->state & ~locks & 0xFF) != grab.modifiers)
            continue;
        lastPress_ = press->time;
        pressed_(static_cast<HotkeyUse>(use));
        return true;
    }
    return false;
}

std::uint32_t X11Keys::activeWindow() const {
    if (netActiveWindow_ == 0) return 0;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, root_, netActiveWindow_, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

void X11Keys::requestActive(std::uint32_t window, std::uint32_t current) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = netActiveWindow_;
    event.data.data32[0] = 2;           // from a pager: the user asked for it
    event.data.data32[1] = lastPress_;  // the hotkey's own time
    event.data.data32[2] = current;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

bool X11Keys::isActive(const QWidget& window) const {
    // The window manager's word, not Qt's: Qt learns of a focus leaving its
    // window only some hundred milliseconds later (it waits to see whether the
    // focus comes back), and a hotkey pressed right after a click on the game
    // would then give the keyboard "back" instead of taking it.
    if (!connection_ || netActiveWindow_ == 0) return window.isActiveWindow();
    return activeWindow() == static_cast<std::uint32_t>(window.winId());
}

void X11Keys::activate(QWidget& window) {
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    if (!connection_) {
        window.activateWindow();
        return;
    }
    const auto own = static_cast<std::uint32_t>(window.winId());
    const std::uint32_t current = activeWindow();
    if (current != own) before_ = current;
    if (netActiveWindow_ == 0) {
        window.activateWindow();
        return;
    }
    requestActive(own, current);
}

void X11Keys::giveBack(const QWidget& window) {
    if (!connection_ || before_ == 0 || netActiveWindow_ == 0) return;
    requestActive(before_, static_cast<std::uint32_t>(window.winId()));
}

}  // namespace vex::platform
