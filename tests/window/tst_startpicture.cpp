// SPDX-License-Identifier: MIT
// The start picture: the bitmaps the program carries, at 1x and at 2x for
// screens of two device pixels per pixel, and what the window shows of them
// before any panel is opened. ctest runs the window's check a second time at
// QT_SCALE_FACTOR=2 (tst_startpicture_2x).

#include "windowfixture.h"

#include <QFile>
#include <QLabel>
#include <QtEndian>
#include <QtTest>

class tst_StartPicture : public QObject
{
    Q_OBJECT

private slots:
    void bitmapIs24BitUncompressed_data();
    void bitmapIs24BitUncompressed();
    void windowShowsThePicture();
    void regionsHoldTheirColours_data();
    void regionsHoldTheirColours();
    void roadDoublesBackTwice_data();
    void roadDoublesBackTwice();

private:
    // The picture drawn at that scale, 1 or 2.
    static QString file(int scale)
    {
        return scale == 1 ? QStringLiteral(":/startpicture.bmp")
                          : QStringLiteral(":/startpicture@%1x.bmp").arg(scale);
    }
    static QImage picture(int scale) { return QImage(file(scale)); }
    // Each row of a table once for each picture, its places and counts
    // scaled with it.
    static void addScaleColumn() { QTest::addColumn<int>("scale"); }
};

void tst_StartPicture::bitmapIs24BitUncompressed_data()
{
    addScaleColumn();
    QTest::newRow("1x") << 1;
    QTest::newRow("2x") << 2;
}

void tst_StartPicture::bitmapIs24BitUncompressed()
{
    QFETCH(int, scale);
    QFile file(tst_StartPicture::file(scale));
    QVERIFY2(file.open(QIODevice::ReadOnly),
             "the start picture is not among the program's resources");
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() >= 54);
    const char *h = bytes.constData();
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(qFromLittleEndian<qint32>(h + 18), 150 * scale);  // width
    QCOMPARE(qFromLittleEndian<qint32>(h + 22), 200 * scale);  // height, stored bottom-up
    QCOMPARE(qFromLittleEndian<quint16>(h + 28), quint16(24)); // bits per pixel
    QCOMPARE(qFromLittleEndian<quint32>(h + 30), quint32(0));  // no compression
}

void tst_StartPicture::windowShowsThePicture()
{
    WindowFixture program;
    QVERIFY(program.start(WindowFixture::Load::Nothing));
    fMain &window = *program.window();

    auto *label = program.control<QLabel>("Image1");
    QVERIFY(label->isVisible());
    QCOMPARE(label->size(), QSize(150, 200));
    // The picture that fits the screen: drawn at 2x where each pixel is two
    // device pixels wide.
    const qreal ratio = window.devicePixelRatioF();
    QVERIFY2(ratio == 1 || ratio == 2, qPrintable(QString::number(ratio)));
    const QImage expected = picture(int(ratio)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!expected.isNull());

    // Compare what is painted, not the label's pixmap, so a panel or the
    // window's background drawn over the picture shows up as well.
    const QImage shot = window.grab(QRect(label->mapTo(&window, QPoint(0, 0)), label->size()))
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(150, 200) * ratio);
    QCOMPARE(shot.size(), expected.size());
    QVERIFY2(shot == expected, "the window does not show the start picture");
}

void tst_StartPicture::regionsHoldTheirColours_data()
{
    addScaleColumn();
    QTest::addColumn<QRect>("region"); // in the 150 x 200 picture's pixels
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("atLeast"); // pixels of the 150 x 200 picture
    QTest::addColumn<int>("atMost");

    const QColor background(212, 208, 200);
    const QColor titleRed(128, 0, 0);
    const int all = 150 * 6;
    for (int scale : {1, 2}) {
        auto row = [scale](const char *name) -> QTestData & {
            return QTest::addRow("%dx: %s", scale, name) << scale;
        };
        row("top left corner is background") << QRect(0, 0, 6, 6) << background << 0 << 36 << 36;
        row("top right corner is background") << QRect(144, 0, 6, 6) << background << 0 << 36 << 36;
        row("bottom left corner is background")
            << QRect(0, 194, 6, 6) << background << 0 << 36 << 36;
        row("bottom right corner is background")
            << QRect(144, 194, 6, 6) << background << 0 << 36 << 36;
        row("title is dark red") << QRect(0, 0, 150, 50) << titleRed << 24 << 300 << all * 9;
        row("road is grey") << QRect(0, 50, 150, 110) << QColor(128, 128, 128) << 6 << 3000
                            << 150 * 110;
        row("road has a reddish middle")
            << QRect(0, 50, 150, 110) << QColor(200, 64, 48) << 40 << 150 << 1000;
        row("hint is black") << QRect(0, 160, 150, 40) << QColor(0, 0, 0) << 48 << 150 << 2000;
        row("no red in the hint") << QRect(0, 160, 150, 40) << titleRed << 24 << 0 << 0;
        // Plain bands keep the title, the logo and the hint apart.
        row("plain band under the title") << QRect(0, 50, 150, 6) << background << 0 << all << all;
        row("plain band above the hint") << QRect(0, 152, 150, 6) << background << 0 << all << all;
    }
}

static bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
        && qAbs(qGreen(pixel) - colour.green()) <= tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

void tst_StartPicture::regionsHoldTheirColours()
{
    QFETCH(int, scale);
    QFETCH(QRect, region);
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);

    const QImage image = picture(scale);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(150, 200) * scale);
    const QRect scaled(region.topLeft() * scale, region.size() * scale);
    atLeast *= scale * scale;
    atMost *= scale * scale;
    int count = 0;
    for (int y = scaled.top(); y <= scaled.bottom(); ++y)
        for (int x = scaled.left(); x <= scaled.right(); ++x)
            count += near(image.pixel(x, y), colour, tolerance);
    QVERIFY2(count >= atLeast && count <= atMost,
             qPrintable(QStringLiteral("%1 pixels of that colour").arg(count)));
}

void tst_StartPicture::roadDoublesBackTwice_data()
{
    addScaleColumn();
    QTest::addColumn<int>("column"); // in the 150 x 200 picture's pixels
    QTest::addColumn<int>("crossings");

    // Down the middle the road is crossed three times; beside each U-turn
    // only the turn itself is met.
    for (int scale : {1, 2}) {
        QTest::addRow("%dx: middle", scale) << scale << 75 << 3;
        QTest::addRow("%dx: left turn", scale) << scale << 12 << 1;
        QTest::addRow("%dx: right turn", scale) << scale << 138 << 1;
    }
}

void tst_StartPicture::roadDoublesBackTwice()
{
    QFETCH(int, scale);
    QFETCH(int, column);
    QFETCH(int, crossings);

    const QImage image = picture(scale);
    QVERIFY(!image.isNull());
    int runs = 0;
    bool onRoad = false;
    for (int y = 50 * scale; y < 160 * scale; ++y) {
        const bool road = !near(image.pixel(column * scale, y), QColor(212, 208, 200), 24);
        runs += road && !onRoad;
        onRoad = road;
    }
    QCOMPARE(runs, crossings);
}

QTEST_MAIN(tst_StartPicture)
#include "tst_startpicture.moc"
