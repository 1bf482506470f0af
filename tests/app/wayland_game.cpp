// A game as a Wayland program of its own draws its question: the whole monitor
// white (a full-screen window is where the monitor is), the question in clear
// 24 px black text at 100,600. Says "shown" on standard output once the
// compositor shows it; ends at SIGTERM or when its input closes.
//   Usage: wayland_game QUESTION   (QT_QPA_PLATFORM=wayland)

#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class Game final : public QWidget {
public:
    explicit Game(QString question) : question_(std::move(question)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(24);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(100, 600), QSize(1000, 40)), Qt::AlignLeft | Qt::AlignTop,
                   question_);
        if (!said_) {
            said_ = true;
            // Once this frame is on the screen.
            QTimer::singleShot(0, [] {
                std::puts("shown");
                std::fflush(stdout);
            });
        }
    }

private:
    QString question_;
    bool said_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    Game game(QString::fromUtf8(argv[1]));
    game.setWindowTitle(QStringLiteral("游戏"));
    game.showFullScreen();
    // The test closes the input to end it.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    return app.exec();
}
