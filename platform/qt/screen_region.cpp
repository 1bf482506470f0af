#include "platform/qt/screen_region.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/qt/screen_text.h"

namespace vex::platform {
namespace {

// Qt places each screen at its real origin and scales only within it (device
// independent pixels): a point of the desktop in real pixels is its screen's
// origin plus the distance from there times the screen's scale.
QPoint toReal(const QScreen* screen, QPointF logical) {
    const QRect g = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    return {g.x() + static_cast<int>(std::lround((logical.x() - g.x()) * scale)),
            g.y() + static_cast<int>(std::lround((logical.y() - g.y()) * scale))};
}

QPointF toLogical(const QScreen* screen, QPoint real) {
    const QRect g = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    return {g.x() + (real.x() - g.x()) / scale, g.y() + (real.y() - g.y()) / scale};
}

// The screen's area in real pixels.
QRect realArea(const QScreen* screen) {
    const QRect g = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    return {g.topLeft(), QSize(static_cast<int>(std::lround(g.width() * scale)),
                               static_cast<int>(std::lround(g.height() * scale)))};
}

// The screen whose real area holds the point, else the primary one.
QScreen* screenAtReal(QPoint real) {
    for (QScreen* s : QGuiApplication::screens())
        if (realArea(s).contains(real)) return s;
    return QGuiApplication::primaryScreen();
}

// A desktop point Qt gives in its logical pixels, in real ones: each screen's
// logical area starts at its real origin, so the screens' logical areas do not
// overlap and the one holding the point is the one it is on.
QPoint realOfLogical(QPointF logical, const QScreen* fallback) {
    for (const QScreen* s : QGuiApplication::screens())
        if (QRectF(s->geometry()).contains(logical)) return toReal(s, logical);
    return toReal(fallback, logical);
}

ScreenPicture toPicture(const QImage& shot) {
    const QImage image = shot.convertToFormat(QImage::Format_ARGB32);
    ScreenPicture picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        auto* out = picture.pixels.data() + static_cast<std::ptrdiff_t>(y) * picture.width;
        // Where nothing was to be had: black, as an unlit screen.
        for (int x = 0; x < picture.width; ++x) out[x] = line[x] | 0xFF000000u;
    }
    return picture;
}

bool opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(),
                         [](std::uint32_t p) { return (p >> 24) == 0xFF; }))
            return false;
    }
    return true;
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Through Qt's own screen grab: right on the platforms where Qt can read the
// screen (not XWayland, where it gives one black colour, nor Wayland).
std::optional<QImage> grabWithQt(const QRect& region) {
    QScreen* screen = screenAtReal(region.center());
    if (!screen) return std::nullopt;
    const QPointF from = toLogical(screen, region.topLeft());
    const qreal scale = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    // grabWindow(0, …) takes the area relative to the screen, in its logical pixels,
    // and gives it in real ones.
    const QPixmap shot = screen->grabWindow(0, static_cast<int>(std::floor(from.x() - g.x())),
                                            static_cast<int>(std::floor(from.y() - g.y())),
                                            static_cast<int>(std::ceil(region.width() / scale)),
                                            static_cast<int>(std::ceil(region.height() / scale)));
    if (shot.isNull()) return std::nullopt;
    return shot.toImage();
}

// The drag, shared by the overlays of all screens, in real desktop pixels.
struct Drag {
    QPoint from, to;
    bool dragging = false;
    std::optional<QRect> chosen;
    bool done = false;
    QEventLoop loop;

    // From the press to the pointer, as wide as they are apart (a rectangle of
    // two corner points would be a pixel wider and taller).
    QRect dragged() const {
        if (!dragging) return {};
        return {QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                QSize(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()))};
    }
};

// One screen's frozen picture under a dim veil; the dragged rectangle shows
// clear. A window the window manager does not place (override-redirect on
// X11): a managed full-screen window is put on one monitor only, whatever
// geometry it asks for.
class RegionOverlay final : public QWidget {
public:
    // The first, without a parent, is modal; the others are its children, so
    // that it does not block them.
    RegionOverlay(QWidget* first, QScreen* screen, QImage picture, const QString& prompt,
                  Drag& drag, std::vector<RegionOverlay*>& all)
        : QWidget(first, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint | Qt::Tool),
          screen_(screen),
          picture_(std::move(picture)),
          prompt_(prompt),
          drag_(drag),
          all_(all) {
        setObjectName(QStringLiteral("regionOverlay"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Where the desktop gave no picture, the live screen shows through the veil.
        if (!opaque(picture_)) setAttribute(Qt::WA_TranslucentBackground);
        picture_.setDevicePixelRatio(screen->devicePixelRatio());
        setCursor(Qt::CrossCursor);
        // Modal before it is shown: the main window must take no key or click
        // while the screen is frozen.
        if (!first) setWindowModality(Qt::ApplicationModal);
        winId();  // the native window, to put on its screen before it is shown
        windowHandle()->setScreen(screen);
        setGeometry(screen->geometry());
    }
    QScreen* screen() const { return screen_; }
    // Takes the keyboard once the window is on the screen (an X server grants
    // no focus or grab to a window not yet mapped).
    void takeKeyboard() {
        wantsKeyboard_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (wantsKeyboard_ && !hasKeyboard_) {
            raise();
            activateWindow();
            hasKeyboard_ = windowHandle()->setKeyboardGrabEnabled(true);
        }
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(0, 0), picture_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The drag's part on this screen, in this window's logical pixels.
        const QRect real = realArea(screen_);
        const QRect part = drag_.dragged().intersected(real);
        const qreal scale = screen_->devicePixelRatio();
        const QRectF drag =
            part.isEmpty() ? QRectF()
                           : QRectF((part.x() - real.x()) / scale, (part.y() - real.y()) / scale,
                                    part.width() / scale, part.height() / scale);
        QRegion veil(rect());
        veil -= drag.toAlignedRect();
        p.setClipRegion(veil);
        p.fillRect(rect(), QColor(0, 0, 0, 128));
        p.setClipping(false);
        if (screen_ == QGuiApplication::primaryScreen() || all_.size() == 1) {
            p.setPen(QPen(Qt::white, 1));
            p.drawText(rect().adjusted(0, 20, 0, 0), Qt::AlignHCenter | Qt::AlignTop, prompt_);
        }
        if (!drag.isEmpty()) {
            p.setPen(QPen(QColor(0, 170, 255), 2));
            p.drawRect(drag);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        drag_.from = drag_.to = realOfLogical(e->globalPosition(), screen_);
        drag_.dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!drag_.dragging) return;
        // While the button is down the events come here, wherever the pointer is.
        drag_.to = realOfLogical(e->globalPosition(), screen_);
        for (RegionOverlay* o : all_) o->update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!drag_.dragging || e->button() != Qt::LeftButton) return;
        drag_.to = realOfLogical(e->globalPosition(), screen_);
        const QRect chosen = drag_.dragged();
        drag_.dragging = false;
        // A click, no drag: cancelled.
        if (chosen.width() >= 2 && chosen.height() >= 2) drag_.chosen = chosen;
        finish();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) return finish();
        QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent*) override { finish(); }
    void hideEvent(QHideEvent*) override {
        if (hasKeyboard_) windowHandle()->setKeyboardGrabEnabled(false);
        hasKeyboard_ = false;
    }

private:
    void finish() {
        drag_.done = true;
        drag_.loop.quit();
    }

    QScreen* screen_;
    QImage picture_;
    QString prompt_;
    Drag& drag_;
    std::vector<RegionOverlay*>& all_;
    bool wantsKeyboard_ = false;
    bool hasKeyboard_ = false;
};

}  // namespace

ScreenPictures::ScreenPictures(std::function<void(std::string_view)> status,
                               std::function<std::string()> shown, std::function<QString()> parent)
    : shared_(std::move(status), std::move(shown), std::move(parent)) {}

bool ScreenPictures::sharedOnly() const {
    return !x11_.available() && onWayland();
}

ScreenAccess ScreenPictures::access() const {
    // X11, and anything else Qt reads the screen of itself.
    if (!onWayland() && !(x11_.available() && x11_.xwayland())) return ScreenAccess::Open;
    const ScreenAccess shared = shared_.access();
    // XWayland: its X11 windows give their pictures whatever the desktop
    // shares; only a sharing the player refused is worth saying.
    if (x11_.available() && shared != ScreenAccess::Refused) return ScreenAccess::Open;
    return shared;
}

void ScreenPictures::prepare() {
    // On XWayland the desktop is asked only when a region has no X11 window
    // under it: a game of X11 windows never brings the desktop's dialog.
    if (sharedOnly()) shared_.prepare();
}

QImage ScreenPictures::frozen(QScreen* screen) {
    const QRect area = realArea(screen);
    std::optional<QImage> picture;
    if (x11_.available())
        picture = x11_.picture(area);
    else if (onWayland()) {
        // The shared monitor's newest frame.
        QImage shared = shared_.frozen(screen);
        if (!shared.isNull()) picture = std::move(shared);
    } else
        picture = grabWithQt(area);
    if (!picture || picture->size() != area.size()) {
        QImage nothing(area.size(), QImage::Format_ARGB32);
        nothing.fill(0);
        return nothing;
    }
    return *picture;
}

std::optional<Rect> ScreenPictures::selectRegion(QWidget* parent, const RegionQuestion& question) {
    Drag drag;
    std::vector<RegionOverlay*> all;
    std::unique_ptr<RegionOverlay> first;  // the others are its children
    const QString prompt = toScreen(question.prompt);
    // Every screen's picture first, before any overlay is shown.
    std::vector<std::pair<QScreen*, QImage>> pictures;
    for (QScreen* s : QGuiApplication::screens()) pictures.emplace_back(s, frozen(s));
    // Wayland without X11, the sharing refused: no overlay over a screen no
    // reading could see (the status bar says why).
    if (sharedOnly() && std::all_of(pictures.begin(), pictures.end(),
                                    [](const auto& p) { return !opaque(p.second); }))
        return std::nullopt;
    for (auto& [screen, picture] : pictures) {
        auto* o = new RegionOverlay(first.get(), screen, std::move(picture), prompt, drag, all);
        if (!first) first.reset(o);
        all.push_back(o);
    }
    if (all.empty()) return std::nullopt;
    // The keyboard to the overlay on the screen of the program's window: Esc
    // goes there, as no window manager gives it to one it does not manage.
    QScreen* home =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    RegionOverlay* keys = all.front();
    for (RegionOverlay* o : all) {
        // A Wayland compositor places every window itself: a full-screen one
        // goes over the screen it is set on.
        if (onWayland())
            o->showFullScreen();
        else
            o->show();
        if (o->screen() == home) keys = o;
    }
    keys->takeKeyboard();
    if (!drag.done) drag.loop.exec();
    for (RegionOverlay* o : all) o->hide();
    if (!drag.chosen) return std::nullopt;
    const QRect c = *drag.chosen;
    return Rect{c.x(), c.y(), c.width(), c.height()};
}

std::optional<ScreenPicture> ScreenPictures::capture(const Rect& region) {
    if (region.width <= 0 || region.height <= 0) return std::nullopt;
    const QRect r(region.x, region.y, region.width, region.height);
    std::optional<QImage> x11;
    if (x11_.available()) {
        x11 = x11_.picture(r);
        // X11: the windows or the root give the whole region.
        if (!x11_.xwayland()) return x11 ? std::optional(toPicture(*x11)) : std::nullopt;
        // XWayland: X11 windows under all of the region give it whole.
        if (x11 && opaque(*x11)) return toPicture(*x11);
    }
    // No X11 window under (all of) the region: on Wayland, the desktop shares
    // its screen (its dialog asks the player once per run). Qt reads no Wayland
    // screen, nor XWayland's root.
    if (onWayland() || (x11_.available() && x11_.xwayland())) {
        if (shared_.access() != ScreenAccess::None)
            if (std::optional<ScreenPicture> shared = shared_.capture(region)) return shared;
    } else if (!x11_.available()) {
        if (const std::optional<QImage> shot = grabWithQt(r)) return toPicture(*shot);
    }
    // Else what X11 windows there are under part of the region.
    if (x11) return toPicture(*x11);
    return std::nullopt;
}

}  // namespace vex::platform

namespace vex::platform {

ScreenOfRegion screenOfRegion(const Rect& region) {
    QScreen* screen =
        screenAtReal(QPoint(region.x + region.width / 2, region.y + region.height / 2));
    if (!screen) return {};
    const QRect g = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    return {screen, Rect{g.x(), g.y(), static_cast<int>(std::lround(g.width() * scale)),
                         static_cast<int>(std::lround(g.height() * scale))}};
}

QPoint logicalOfReal(const QScreen* screen, QPoint real) {
    return toLogical(screen, real).toPoint();
}

}  // namespace vex::platform
