// The window on a Wayland desktop that shares no screen with programs (no
// ScreenCast portal on the session bus: tests/gnome/run with the test's bus
// pointing nowhere): 识题区域… says so before the player drags over a screen no
// reading could see, and 识题 says the same, not that nothing was read.

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include "support/qt_harness.h"
#ifndef Q_MOC_RUN
#include "window/window_texts.h"
#endif

using namespace vex;
using namespace vex::test;

class WaylandNoPortalTest : public QObject {
    Q_OBJECT

private slots:
    void shouldSayBeforeTheDragThatTheDesktopGivesNoPicture() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        Harness h;
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        QCOMPARE(h.ctx->window.screenAccess(), platform::ScreenAccess::None);
        // No overlay may open: one that did is closed again, and seen.
        bool overlayOpened = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                overlayOpened = true;
                d->reject();
            }
        });
        closer.start();
        h.action("识题区域…")->trigger();
        QVERIFY(!overlayOpened);
        QCOMPARE(h.status(), std::string(platform::texts::kNoScreenAccess));
        QVERIFY(!h.ctx->state.readRegion);

        h.ctx->window.setStatusText({});
        h.ctx->state.readRegion = platform::Rect{100, 100, 300, 40};
        h.action("识题")->trigger();
        QCOMPARE(h.status(), std::string(platform::texts::kNoScreenAccess));
    }
};

QTEST_MAIN(WaylandNoPortalTest)
#include "tst_wayland_no_portal.moc"
