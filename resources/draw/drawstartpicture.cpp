// SPDX-License-Identifier: MIT
// Draws the start picture (startpicture.bmp, and startpicture@2x.bmp at twice
// the size for screens of two device pixels per pixel) and the program's
// icons from the same road logo, so the committed files can be made again at
// any time:
//
//     drawstartpicture <output folder>
//
// The fonts are loaded from the DejaVu files themselves rather than picked by
// fontconfig, and nothing depends on the clock or the screen, so the same
// packages give the same bytes on every run.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// The icon carries the desktop entry's id as its name.
const QString AppId = QStringLiteral("org.kelvorne.playertracker");

const QColor Background(212, 208, 200);
const QColor TitleRed(128, 0, 0);
const QColor RoadGrey(128, 128, 128);
const QColor RoadEdge(96, 96, 96);
const QColor CentreRed(200, 64, 48);

// The road in a 100 x 100 box: three straight runs joined by two U-turns,
// left to right, back to the left, and to the right again.
QPainterPath roadPath()
{
    QPainterPath path;
    path.moveTo(6, 18);
    path.lineTo(78, 18);
    path.arcTo(62, 18, 32, 32, 90, -180);
    path.lineTo(22, 50);
    path.arcTo(6, 50, 32, 32, 90, 180);
    path.lineTo(94, 82);
    return path;
}

constexpr qreal RoadWidth = 20;
constexpr qreal CentreWidth = 2;

// Paints the logo with the road box mapped onto target.
void paintRoad(QPainter &p, const QRectF &target)
{
    p.save();
    p.translate(target.topLeft());
    p.scale(target.width() / 100, target.height() / 100);
    const QPainterPath road = roadPath();
    p.strokePath(road, QPen(RoadEdge, RoadWidth + 3, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.strokePath(road, QPen(RoadGrey, RoadWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.strokePath(road, QPen(CentreRed, CentreWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.restore();
}

QFont dejaVu(const char *file, int pixelSize)
{
    const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        std::fprintf(stderr, "cannot load %s (Debian package fonts-dejavu-core)\n",
                     qPrintable(path));
        std::exit(1);
    }
    QFont font(QFontDatabase::applicationFontFamilies(id).constFirst());
    font.setWeight(QLatin1String(file).contains(QLatin1String("Bold")) ? QFont::Bold
                                                                       : QFont::Normal);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The picture is laid out on 150 x 200 pixels and drawn at scale times that.
QImage startPicture(int scale)
{
    QImage image(150 * scale, 200 * scale, QImage::Format_RGB32);
    image.fill(Background);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(TitleRed);
    p.setFont(dejaVu("DejaVuSans-Bold.ttf", 18));
    p.drawText(QRect(0, 6, 150, 22), Qt::AlignCenter, QStringLiteral("Kelvorne"));
    p.setFont(dejaVu("DejaVuSans-Bold.ttf", 15));
    p.drawText(QRect(0, 28, 150, 20), Qt::AlignCenter, QStringLiteral("Player Tracker"));

    paintRoad(p, QRectF(15, 52, 120, 104));

    p.setPen(Qt::black);
    p.setFont(dejaVu("DejaVuSans.ttf", 10));
    p.drawText(QRect(0, 164, 150, 14), Qt::AlignCenter, QStringLiteral("To get started, choose"));
    p.drawText(QRect(0, 178, 150, 14), Qt::AlignCenter, QStringLiteral("an option under Edit"));
    return image;
}

// The icon is the logo alone on a rounded tile of the picture's background.
QImage icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Background);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 14, 14);
    paintRoad(p, QRectF(6, 6, 88, 88));
    return image;
}

// The same drawing as SVG, with the road written out from roadPath() itself.
QString iconSvg()
{
    const QPainterPath road = roadPath();
    QString d;
    QTextStream out(&d);
    out.setRealNumberPrecision(4);
    for (int i = 0; i < road.elementCount(); ++i) {
        const QPainterPath::Element e = road.elementAt(i);
        if (e.isMoveTo())
            out << "M" << e.x << ',' << e.y;
        else if (e.isLineTo())
            out << " L" << e.x << ',' << e.y;
        else if (e.isCurveTo())
            out << " C" << e.x << ',' << e.y;
        else
            out << ' ' << e.x << ',' << e.y;
    }
    auto stroke = [&](const QColor &colour, qreal width) {
        return QStringLiteral("  <path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\" "
                              "stroke-linecap=\"butt\" stroke-linejoin=\"round\"/>\n")
            .arg(d, colour.name())
            .arg(width);
    };
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
               "viewBox=\"0 0 100 100\">\n"
               "  <rect x=\"2\" y=\"2\" width=\"96\" height=\"96\" rx=\"14\" fill=\"%1\"/>\n"
               " <g transform=\"translate(6 6) scale(0.88)\">\n")
               .arg(Background.name())
        + stroke(RoadEdge, RoadWidth + 3) + stroke(RoadGrey, RoadWidth)
        + stroke(CentreRed, CentreWidth) + QStringLiteral(" </g>\n</svg>\n");
}

bool save(const QImage &image, const QString &path, const char *format)
{
    if (image.save(path, format))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    bool ok = QDir().mkpath(dir)
        && save(startPicture(1), dir + QStringLiteral("startpicture.bmp"), "BMP")
        && save(startPicture(2), dir + QStringLiteral("startpicture@2x.bmp"), "BMP");
    for (int size : {KELVORNE_ICON_SIZES}) {
        const QString folder = dir + QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size);
        ok = QDir().mkpath(folder)
            && save(icon(size), folder + AppId + QStringLiteral(".png"), "PNG") && ok;
    }

    const QString folder = dir + QStringLiteral("icons/hicolor/scalable/apps/");
    QFile svg(folder + AppId + QStringLiteral(".svg"));
    if (QDir().mkpath(folder) && svg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        svg.write(iconSvg().toUtf8());
    else
        ok = false;
    return ok ? 0 : 1;
}
