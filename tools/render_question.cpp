// Renders a question line as a game shows it, into a picture (PNG, or what
// OUT's suffix names: .ppm): the pictures the reading tests read
// (tests/data/ocr/README.md gives the command of each).
//
//   vex_render_question [options] OUT.png
//     --text=TEXT           the line, UTF-8
//     --size=PX             the font's pixel size (16)
//     --font=FAMILY         (WenQuanYi Micro Hei)
//     --fg=#RRGGBB          the text's colour (#000000)
//     --bg=#RRGGBB          the background (#FFFFFF)
//     --bg2=#RRGGBB         a left-to-right gradient from --bg to this
//     --shadow=#RRGGBB      a shadow 2 px right of and below the text
//     --outline=#RRGGBB     a 1 px outline around the strokes
//     --pad=PX              the margin around the text (6)
//     --height=PX           the picture scaled smoothly to this height, keeping
//                           its aspect
//     --show=WxH            also shows the picture in a game-like window of that
//                           size (a dark scene, the line at its top), until closed;
//                           prints where the line is (X,Y,W,H in real pixels),
//                           then "window ID" (its native window)
//     --at=X,Y              where the window goes
// Text is drawn without hinting, as a plain 8-bit colour picture.

#include <xcb/xcb.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRasterWindow>
#include <QScreen>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// A game's window as far as a picture goes: a dark scene with the question
// drawn near its top. Once shown, it prints where the line is on the screen
// (X,Y,W,H, as --region takes it).
class GameWindow final : public QRasterWindow {
public:
    explicit GameWindow(QImage line) : line_(std::move(line)) {}

protected:
    void exposeEvent(QExposeEvent* e) override {
        QRasterWindow::exposeEvent(e);
        if (told_ || !isExposed()) return;
        told_ = true;
        // In the screen's real pixels, as --region takes it, whatever scale Qt
        // draws at: the screen's origin plus the distance from there scaled.
        // On X11 from the server itself: Qt learns where a window manager put
        // the window only some events after it is shown.
        const qreal scale = devicePixelRatio();
        const QPoint inside(qRound((width() - line_.width()) / 2 * scale), qRound(24 * scale));
        QPoint at;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection()) {
            xcb_connection_t* c = x11->connection();
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
                c,
                xcb_translate_coordinates(c, static_cast<xcb_window_t>(winId()), root,
                                          static_cast<std::int16_t>(inside.x()),
                                          static_cast<std::int16_t>(inside.y())),
                nullptr);
            if (r) at = QPoint(r->dst_x, r->dst_y);
            std::free(r);
        } else {
            const QPoint logical = mapToGlobal(QPoint((width() - line_.width()) / 2, 24));
            const QRect g = screen()->geometry();
            at = g.topLeft() + (logical - g.topLeft()) * scale;
        }
        std::printf("%d,%d,%d,%d\nwindow %llu\n", at.x(), at.y(), qRound(line_.width() * scale),
                    qRound(line_.height() * scale), static_cast<unsigned long long>(winId()));
        std::fflush(stdout);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(40, 52, 80));
        sky.setColorAt(1, QColor(20, 60, 40));
        p.fillRect(QRect(0, 0, width(), height()), sky);
        p.drawImage((width() - line_.width()) / 2, 24, line_);
    }

private:
    QImage line_;
    bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString text, font = "WenQuanYi Micro Hei", out;
    int size = 16, pad = 6, scaledHeight = 0;
    QColor fg(Qt::black), bg(Qt::white);
    std::optional<QColor> bg2, shadow, outline;
    QSize show;
    std::optional<QPoint> place;
    for (const QString& a : app.arguments().mid(1)) {
        const auto value = [&](const char* name) -> std::optional<QString> {
            const QString prefix = QString("--%1=").arg(name);
            if (!a.startsWith(prefix)) return std::nullopt;
            return a.mid(prefix.size());
        };
        if (auto v = value("text"))
            text = *v;
        else if (auto v = value("size"))
            size = v->toInt();
        else if (auto v = value("font"))
            font = *v;
        else if (auto v = value("fg"))
            fg = QColor(*v);
        else if (auto v = value("bg"))
            bg = QColor(*v);
        else if (auto v = value("bg2"))
            bg2 = QColor(*v);
        else if (auto v = value("shadow"))
            shadow = QColor(*v);
        else if (auto v = value("outline"))
            outline = QColor(*v);
        else if (auto v = value("pad"))
            pad = v->toInt();
        else if (auto v = value("height"))
            scaledHeight = v->toInt();
        else if (auto v = value("show"))
            show = QSize(v->section('x', 0, 0).toInt(), v->section('x', 1, 1).toInt());
        else if (auto v = value("at"))
            place = QPoint(v->section(',', 0, 0).toInt(), v->section(',', 1, 1).toInt());
        else if (!a.startsWith("--"))
            out = a;
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return 2;
        }
    }
    if (out.isEmpty() || text.isEmpty() || size <= 0) {
        std::fprintf(stderr, "usage: vex_render_question --text=TEXT [options] OUT.png\n");
        return 2;
    }

    QFont f(font);
    f.setPixelSize(size);
    f.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetrics metrics(f);
    const int width = metrics.horizontalAdvance(text) + 2 * pad + 2;
    const int height = metrics.height() + 2 * pad;
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter p(&picture);
    if (bg2) {
        QLinearGradient gradient(0, 0, width, 0);
        gradient.setColorAt(0, bg);
        gradient.setColorAt(1, *bg2);
        p.fillRect(picture.rect(), gradient);
    } else {
        p.fillRect(picture.rect(), bg);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF at(pad, pad + metrics.ascent());
    QPainterPath path;
    path.addText(at, f, text);
    if (shadow) p.fillPath(path.translated(2, 2), *shadow);
    if (outline) p.strokePath(path, QPen(*outline, 2.0));  // 1 px on each side
    p.fillPath(path, fg);
    p.end();
    if (scaledHeight > 0)
        picture = picture.scaledToHeight(scaledHeight, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    if (!picture.save(out, out.endsWith(".ppm") ? "PPM" : "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    if (show.isEmpty()) return 0;
    GameWindow game(picture);
    game.setTitle(QStringLiteral("游戏"));
    game.resize(show);
    if (place) game.setPosition(*place);
    game.show();
    return QGuiApplication::exec();
}
