// SPDX-License-Identifier: MIT

#include "carriedicon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

constexpr int Sides[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString pixelsFile(int side)
{
    return QStringLiteral(":/icons/carried/%1x%1.argb32").arg(side);
}

// The carried icon serves where the platform names no icon theme, and until
// the window has asked the theme. A window manager under X11 takes every size
// at once, before the first frame; the offscreen platform never asks. So this
// engine makes the icon on first use, from the pixels the drawing program
// wrote from the theme's PNG files (premultiplied ARGB32, little-endian, the
// rows from the top), with nothing to decode, and answers every question with
// the pixmap engine's answers for it.
class CarriedIconEngine : public QIconEngine
{
public:
    QIconEngine *clone() const override { return new CarriedIconEngine(*this); }
    QString key() const override { return QStringLiteral("CarriedIconEngine"); }

    // QWidget::setWindowIcon asks this at once; finding the files is enough.
    bool isNull() override
    {
        return std::none_of(std::begin(Sides), std::end(Sides),
                            [](int side) { return QFile::exists(pixelsFile(side)); });
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    // The pixmap engine's own answers: at a device pixel ratio of 1 QIcon
    // asks its engine directly, and that engine's actual size is the size of
    // the pixmap it gives.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode,
                 QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }

private:
    QIcon &icon()
    {
        if (!made) {
            made.emplace();
            for (int side : Sides) {
                const QImage image = readPixels(side);
                if (!image.isNull())
                    made->addPixmap(QPixmap::fromImage(image));
            }
        }
        return *made;
    }

    // The resource is stored uncompressed, so it maps without a copy. A file
    // of any other length is left out, as a PNG file that does not decode
    // would be.
    static QImage readPixels(int side)
    {
        QFile file(pixelsFile(side));
        const qsizetype row = qsizetype(side) * 4;
        const bool whole = file.open(QIODevice::ReadOnly) && file.size() == row * side;
        const uchar *pixels = whole ? file.map(0, file.size()) : nullptr;
        if (!pixels)
            return {};
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < side; ++y)
            qFromLittleEndian<quint32>(pixels + y * row, side, image.scanLine(y));
        return image;
    }

    std::optional<QIcon> made;
};

} // namespace

QIcon CarriedIcon()
{
    return QIcon(new CarriedIconEngine);
}
