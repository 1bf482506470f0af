/*
 * Gets pictures of a region or a whole screen from the desktop's ScreenCast portal. Both requests
 * go through frame() first, which checks access, starts the portal and waits; only then are pixels
 * taken. The portal object is made on first need and reused, and its state changes come back
 * through changed() to the status bar.
 */
#include "platform/qt/shared_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/qt/screencast_portal.h"
#include "window/window_texts.h"

namespace vex::platform {

SharedScreen::SharedScreen(std::function<void(std::string_view)> status,
                           std::function<std::string()> shown, std::function<QString()> parent)
    : status_(std::move(status)), shown_(std::move(shown)), parent_(std::move(parent)) {}

SharedScreen::~SharedScreen() = default;

ScreenAccess SharedScreen::access() const {
    if (portal_ && portal_->state() == ScreenCastPortal::State::Streaming)
        return ScreenAccess::Open;
    if (portal_ && portal_->state() == ScreenCastPortal::State::Refused)
        return ScreenAccess::Refused;
    // Looked up once, then kept. A portal in another state, such as Asking, also gets here and
    // counts as AskDesktop if available.
    if (!available_) available_ = ScreenCastPortal::available();
    return *available_ ? ScreenAccess::AskDesktop : ScreenAccess::None;
}

void SharedScreen::prepare() {
    if (access() != ScreenAccess::None) portal().start(parent_());
}

std::optional<ScreenPicture> SharedScreen::capture(const Rect& region) {
    if (!frame()) return std::nullopt;
    return portal().grab(region);
}

QImage SharedScreen::frozen(QScreen* screen) {
    if (!frame()) return {};
    const auto newest = portal().newestFrame();
    if (!newest) return {};
    const QRect g = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    // Only the size is scaled: 1280x720 at ratio 1.5 asks for 1920x1080.
    const Rect area{g.x(), g.y(), static_cast<int>(std::lround(g.width() * scale)),
                    static_cast<int>(std::lround(g.height() * scale))};
    const std::optional<ScreenPicture> picture = regionOfFrame(newest->first, newest->second, area);
    // A picture cut short at the monitor's edge is dropped whole.
    if (!picture || picture->width != area.width || picture->height != area.height) return {};
    QImage image(picture->width, picture->height, QImage::Format_ARGB32);
    for (int y = 0; y < picture->height; ++y)
        std::copy_n(picture->pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture->width,
                    picture->width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image;
}

ScreenCastPortal& SharedScreen::portal() {
    // changed() reads portal_, set only after construction, so the constructor must not call back.
    if (!portal_) portal_ = std::make_unique<ScreenCastPortal>([this] { changed(); });
    return *portal_;
}

void SharedScreen::changed() {
    switch (portal_->state()) {
        case ScreenCastPortal::State::Asking:
            status_(texts::kWaitingForDesktop);
            break;
        case ScreenCastPortal::State::Refused:
            status_(texts::kDesktopRefused);
            break;
        default:
            // Cleared only while the waiting text still stands, so a message shown since then
            // stays.
            if (shown_() == texts::kWaitingForDesktop) status_({});
            break;
    }
}

bool SharedScreen::frame() {
    // Checked before portal(), which would create the object even where no portal is available.
    if (access() == ScreenAccess::None) return false;
    ScreenCastPortal& cast = portal();
    cast.start(parent_());
    // The desktop's dialog waits for the player: five minutes only end a hang.
    return cast.waitForFrame(5 * 60 * 1000);
}

}  // namespace vex::platform
