#include "platform/qt/answer_window.h"

#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/qt/screen_region.h"
#include "platform/qt/screen_text.h"

namespace vex::platform {

// A top-level window no window manager handles (override-redirect on X11: it
// takes no focus, is not in the taskbar, and stays where it is put), which
// takes no focus (WindowDoesNotAcceptFocus) and no input at all
// (WindowTransparentForInput: on X11 an empty input shape, so clicks fall
// through to the window below).
AnswerWindow::AnswerWindow()
    : QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput) {
    setObjectName(QStringLiteral("answerWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);  // bank lines may look like markup
    QFont big = font();
    big.setPixelSize(24);
    big.setBold(true);
    setFont(big);
    // Light text on a dark plate reads over any game.
    setStyleSheet(
        QStringLiteral("QLabel { background: #1E1E1E; color: #FFE066; "
                       "border: 1px solid #FFE066; padding: 4px 10px; }"));
}

void AnswerWindow::showBeside(const Rect& region, std::string_view text) {
    const ScreenOfRegion where = screenOfRegion(region);
    if (!where.screen) return;
    const qreal scale = where.screen->devicePixelRatio();
    setText(toScreen(text));
    // On one line as wide as the text needs, up to the region's width or half
    // the screen's, whichever is more; a longer answer wraps at that width.
    const int widest = std::max(static_cast<int>(region.width / scale),
                                static_cast<int>(where.area.width / scale / 2));
    setWordWrap(false);
    adjustSize();
    if (width() > widest) {
        setWordWrap(true);
        resize(widest, heightForWidth(widest));
    }
    const Size real{static_cast<int>(std::lround(width() * scale)),
                    static_cast<int>(std::lround(height() * scale))};
    const Rect place = answerWindowPlace(region, real, where.area);
    move(logicalOfReal(where.screen, QPoint(place.x, place.y)));
    show();
    raise();
}

}  // namespace vex::platform
