#include "platform/qt/screen_region.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The screen whose real area holds the point, else the primary one.
QScreen* screenAtReal(QPoint real) {
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qreal scale = s->devicePixelRatio();
        const QRect area(g.topLeft(), QSize(static_cast<int>(g.width() * scale),
                                            static_cast<int>(g.height() * scale)));
        if (area.contains(real)) return s;
    }
    return QGuiApplication::primaryScreen();
}

// The frozen desktop under a dim veil; the dragged rectangle shows clear.
class RegionOverlay final : public QDialog {
public:
    RegionOverlay(QWidget* parent, const RegionQuestion& question)
        : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
          prompt_(toScreen(question.prompt)) {
        setObjectName(QStringLiteral("regionOverlay"));
        setCursor(Qt::CrossCursor);
        QRect desktop;
        for (QScreen* s : QGuiApplication::screens()) {
            desktop = desktop.united(s->geometry());
            shots_.push_back({s, s->grabWindow(0)});
        }
        setGeometry(desktop);
    }
    // The rectangle dragged, in logical desktop coordinates.
    QRect chosen;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const auto& [screen, shot] : shots_)
            p.drawPixmap(QRect(screen->geometry().topLeft() - geometry().topLeft(),
                               screen->geometry().size()),
                         shot);
        const QRect drag = dragged().translated(-geometry().topLeft());
        QRegion veil(rect());
        veil -= drag;
        p.setClipRegion(veil);
        p.fillRect(rect(), QColor(0, 0, 0, 128));
        p.setClipping(false);
        p.setPen(QPen(Qt::white, 1));
        p.drawText(rect().adjusted(0, 20, 0, 0), Qt::AlignHCenter | Qt::AlignTop, prompt_);
        if (!drag.isEmpty()) {
            p.setPen(QPen(QColor(0, 170, 255), 2));
            p.drawRect(drag);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        from_ = to_ = e->globalPosition().toPoint();
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        to_ = e->globalPosition().toPoint();
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        to_ = e->globalPosition().toPoint();
        chosen = dragged();  // while still dragging: dragged() is empty after
        dragging_ = false;
        if (chosen.width() < 2 || chosen.height() < 2) return reject();  // a click, no drag
        accept();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) return reject();
        QDialog::keyPressEvent(e);
    }

private:
    // From the press to the pointer, as wide as they are apart (a rectangle of
    // two corner points would be a pixel wider and taller).
    QRect dragged() const {
        if (!dragging_ && chosen.isNull()) return {};
        return {QPoint(std::min(from_.x(), to_.x()), std::min(from_.y(), to_.y())),
                QSize(std::abs(to_.x() - from_.x()), std::abs(to_.y() - from_.y()))};
    }

    QString prompt_;
    std::vector<std::pair<QScreen*, QPixmap>> shots_;
    QPoint from_, to_;
    bool dragging_ = false;
};

}  // namespace

std::optional<Rect> selectScreenRegion(QWidget* parent, const RegionQuestion& question) {
    RegionOverlay overlay(parent, question);
    // Modal before it is shown: exec() cannot make a shown window modal, and
    // the main window must take no key or click while the screen is frozen.
    overlay.setWindowModality(Qt::ApplicationModal);
    overlay.showFullScreen();
    overlay.setGeometry(overlay.geometry());  // over every screen, not only the first
    overlay.activateWindow();
    if (overlay.exec() != QDialog::Accepted) return std::nullopt;
    const QRect c = overlay.chosen;
    QScreen* screen = QGuiApplication::screenAt(c.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QPoint a = toReal(screen, c.topLeft());
    const QPoint b = toReal(screen, QPointF(c.x() + c.width(), c.y() + c.height()));
    return Rect{a.x(), a.y(), b.x() - a.x(), b.y() - a.y()};
}

std::optional<ScreenPicture> grabScreenRegion(const Rect& region) {
    QScreen* screen =
        screenAtReal(QPoint(region.x + region.width / 2, region.y + region.height / 2));
    if (!screen) return std::nullopt;
    const QPointF from = toLogical(screen, QPoint(region.x, region.y));
    const qreal scale = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    // grabWindow(0, …) takes the area relative to the screen, in its logical pixels,
    // and gives it in real ones.
    const QPixmap shot = screen->grabWindow(0, static_cast<int>(std::floor(from.x() - g.x())),
                                            static_cast<int>(std::floor(from.y() - g.y())),
                                            static_cast<int>(std::ceil(region.width / scale)),
                                            static_cast<int>(std::ceil(region.height / scale)));
    if (shot.isNull()) return std::nullopt;
    const QImage image = shot.toImage().convertToFormat(QImage::Format_ARGB32);
    ScreenPicture picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(line, line + picture.width,
                  picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width);
    }
    return picture;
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
