// The start picture: the bitmap the program carries and what the window shows
// of it before any panel is opened.

#include "fmain.h"

#include <QFile>
#include <QLabel>
#include <QtEndian>
#include <QtTest>

// Checks the embedded start picture as a file, as painted pixels in the main window, and as a
// drawing. The drawing tests load the bitmap afresh through picture() and share near(), which
// decides whether a pixel counts as a given colour. One counts matching pixels inside rectangles,
// the other counts how often a column of pixels enters the road.
class tst_StartPicture : public QObject
{
    Q_OBJECT

private slots:
    void bitmapIs24BitUncompressed();
    void windowShowsThePicture();
    void regionsHoldTheirColours_data();
    void regionsHoldTheirColours();
    void roadDoublesBackTwice_data();
    void roadDoublesBackTwice();

private:
    static QImage picture() { return QImage(QStringLiteral(":/startpicture.bmp")); }
};

void tst_StartPicture::bitmapIs24BitUncompressed()
{
    QFile file(QStringLiteral(":/startpicture.bmp"));
    QVERIFY2(file.open(QIODevice::ReadOnly), "the start picture is not among the program's resources");
    const QByteArray bytes = file.readAll();
    // A BMP begins with a 14-byte file header and a 40-byte information header, 54 bytes together.
    // The check keeps the reads below, which reach byte 33, inside the data.
    QVERIFY(bytes.size() >= 54);
    const char *h = bytes.constData();
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(qFromLittleEndian<qint32>(h + 18), 150); // width
    QCOMPARE(qFromLittleEndian<qint32>(h + 22), 200); // height, stored bottom-up
    QCOMPARE(qFromLittleEndian<quint16>(h + 28), quint16(24)); // bits per pixel
    QCOMPARE(qFromLittleEndian<quint32>(h + 30), quint32(0)); // no compression
}

void tst_StartPicture::windowShowsThePicture()
{
    fMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *label = window.findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QCOMPARE(label->size(), QSize(150, 200));
    // Both images are brought to one pixel format, so that the comparison is about colours and not
    // about how they are stored.
    const QImage expected = picture().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!expected.isNull());

    // Compare what is painted, not the label's pixmap, so a panel or the
    // window's background drawn over the picture shows up as well.
    const QImage shot = window.grab(QRect(label->mapTo(&window, QPoint(0, 0)), label->size()))
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    // On a scaled screen the grab has more pixels than the bitmap; comparing sizes first names
    // that cause.
    QCOMPARE(shot.size(), expected.size());
    QVERIFY2(shot == expected, "the window does not show the start picture");
}

void tst_StartPicture::regionsHoldTheirColours_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("atMost");

    const QColor background(212, 208, 200);
    const QColor titleRed(128, 0, 0);
    // A full-width band six rows high has 900 pixels. In the title row, all * 9 is 8100, more than
    // the region's 7500, so only the lower limit matters there.
    const int all = 150 * 6;
    QTest::newRow("top left corner is background") << QRect(0, 0, 6, 6) << background << 0 << 36 << 36;
    QTest::newRow("top right corner is background") << QRect(144, 0, 6, 6) << background << 0 << 36 << 36;
    QTest::newRow("bottom left corner is background") << QRect(0, 194, 6, 6) << background << 0 << 36 << 36;
    QTest::newRow("bottom right corner is background") << QRect(144, 194, 6, 6) << background << 0 << 36 << 36;
    QTest::newRow("title is dark red") << QRect(0, 0, 150, 50) << titleRed << 24 << 300 << all * 9;
    QTest::newRow("road is grey") << QRect(0, 50, 150, 110) << QColor(128, 128, 128) << 6 << 3000 << 150 * 110;
    QTest::newRow("road has a reddish middle") << QRect(0, 50, 150, 110) << QColor(200, 64, 48) << 40 << 150 << 1000;
    QTest::newRow("hint is black") << QRect(0, 160, 150, 40) << QColor(0, 0, 0) << 48 << 150 << 2000;
    QTest::newRow("no red in the hint") << QRect(0, 160, 150, 40) << titleRed << 24 << 0 << 0;
    // Plain bands keep the title, the logo and the hint apart.
    QTest::newRow("plain band under the title") << QRect(0, 50, 150, 6) << background << 0 << all << all;
    QTest::newRow("plain band above the hint") << QRect(0, 152, 150, 6) << background << 0 << all << all;
}

// The tolerance applies to red, green and blue separately and includes its limits. With 24, a red
// of 128 matches from 104 to 152.
static bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

void tst_StartPicture::regionsHoldTheirColours()
{
    QFETCH(QRect, region);
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);

    const QImage image = picture();
    QVERIFY(!image.isNull());
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, so <= is right: QRect(0,
    // 50, 150, 6) covers rows 50 to 55.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            count += near(image.pixel(x, y), colour, tolerance);
    QVERIFY2(count >= atLeast && count <= atMost,
             qPrintable(QStringLiteral("%1 pixels of that colour").arg(count)));
}

void tst_StartPicture::roadDoublesBackTwice_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("crossings");

    // Down the middle the road is crossed three times; beside each U-turn
    // only the turn itself is met.
    QTest::newRow("middle") << 75 << 3;
    QTest::newRow("left turn") << 12 << 1;
    QTest::newRow("right turn") << 138 << 1;
}

void tst_StartPicture::roadDoublesBackTwice()
{
    QFETCH(int, column);
    QFETCH(int, crossings);

    const QImage image = picture();
    QVERIFY(!image.isNull());
    int runs = 0;
    bool onRoad = false;
    for (int y = 50; y < 160; ++y) {
        // Anything clearly unlike the background counts as road, so its grey and its reddish
        // middle form one run. The tolerance lets slightly blended background pixels pass as
        // background.
        const bool road = !near(image.pixel(column, y), QColor(212, 208, 200), 24);
        // Adds one only on stepping from background onto road: background, road, road, background,
        // road gives 2.
        runs += road && !onRoad;
        onRoad = road;
    }
    QCOMPARE(runs, crossings);
}

QTEST_MAIN(tst_StartPicture)
#include "tst_startpicture.moc"
