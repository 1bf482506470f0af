// The region out of a shared monitor's frame: the region is in the desktop's
// real pixels, the monitor has its place in logical ones and a scale, and the
// frame may come at another size than the monitor's real one.

#include <QImage>
#include <QPainter>
#include <QTest>

#ifndef Q_MOC_RUN
#include "platform/qt/screencast_portal.h"
#endif

using vex::platform::frameRectOf;
using vex::platform::Rect;
using vex::platform::regionOfFrame;
using vex::platform::SharedMonitor;

Q_DECLARE_METATYPE(Rect)
Q_DECLARE_METATYPE(SharedMonitor)

class SharedFramesTest : public QObject {
    Q_OBJECT

private slots:
    void shouldFindTheRegionInTheFrame_data() {
        QTest::addColumn<Rect>("region");
        QTest::addColumn<SharedMonitor>("monitor");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("expected");
        const SharedMonitor one{QRect(0, 0, 1280, 800), 1.0};
        QTest::newRow("the monitor at the origin")
            << Rect{100, 600, 400, 50} << one << QSize(1280, 800) << QRect(100, 600, 400, 50);
        // A second monitor right of a first one: its origin is subtracted.
        QTest::newRow("a monitor right of another")
            << Rect{1380, 100, 200, 40} << SharedMonitor{QRect(1280, 0, 1280, 800), 1.0}
            << QSize(1280, 800) << QRect(100, 100, 200, 40);
        // At scale 2 real pixels are the frame's: a region of real pixels maps 1:1.
        QTest::newRow("scale 2, frame at real size")
            << Rect{200, 300, 100, 20} << SharedMonitor{QRect(0, 0, 640, 400), 2.0}
            << QSize(1280, 800) << QRect(200, 300, 100, 20);
        // A frame sent at half the monitor's real size.
        QTest::newRow("a frame at half size")
            << Rect{200, 300, 100, 20} << one << QSize(640, 400) << QRect(100, 150, 50, 10);
        QTest::newRow("cut at the frame's edge")
            << Rect{1200, 780, 200, 40} << one << QSize(1280, 800) << QRect(1200, 780, 80, 20);
        QTest::newRow("off the monitor")
            << Rect{1300, 100, 100, 40} << one << QSize(1280, 800) << QRect();
        // Where the desktop said no size, the frame is the monitor's real size.
        QTest::newRow("no size named")
            << Rect{10, 20, 30, 40} << SharedMonitor{} << QSize(1280, 800) << QRect(10, 20, 30, 40);
    }
    void shouldFindTheRegionInTheFrame() {
        QFETCH(Rect, region);
        QFETCH(SharedMonitor, monitor);
        QFETCH(QSize, frame);
        QFETCH(QRect, expected);
        const QRect found = frameRectOf(region, monitor, frame);
        QCOMPARE(found.isEmpty(), expected.isEmpty());
        if (!expected.isEmpty()) QCOMPARE(found, expected);
    }

    // The picture has the region's size in real pixels, whatever the frame's,
    // and shows what the frame shows there.
    void shouldCopyTheRegionAtItsRealSize() {
        for (const QSize frameSize : {QSize(1280, 800), QSize(640, 400)}) {
            QImage frame(frameSize, QImage::Format_RGB32);
            frame.fill(Qt::white);
            // Blue on the right half of the region's place, red on the left.
            const qreal f = frameSize.width() / 1280.0;
            QPainter p(&frame);
            p.fillRect(QRectF(100 * f, 600 * f, 200 * f, 40 * f), QColor(200, 0, 0));
            p.fillRect(QRectF(300 * f, 600 * f, 200 * f, 40 * f), QColor(0, 0, 200));
            p.end();
            const auto picture = regionOfFrame(frame, SharedMonitor{QRect(0, 0, 1280, 800), 1.0},
                                               Rect{100, 600, 400, 40});
            QVERIFY(picture);
            QCOMPARE(picture->width, 400);
            QCOMPARE(picture->height, 40);
            const auto at = [&](int x, int y) {
                return QColor::fromRgb(picture->pixels[static_cast<std::size_t>(y) * 400 + x]);
            };
            QCOMPARE(at(50, 20), QColor(200, 0, 0));
            QCOMPARE(at(350, 20), QColor(0, 0, 200));
        }
        QVERIFY(!regionOfFrame(QImage(), SharedMonitor{}, Rect{0, 0, 10, 10}));
    }
};

QTEST_MAIN(SharedFramesTest)
#include "tst_shared_frames.moc"
