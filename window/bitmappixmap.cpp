// SPDX-License-Identifier: MIT

#include "bitmappixmap.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

namespace {

// The file header (14 bytes) and the BITMAPINFOHEADER (40 bytes).
constexpr qsizetype HeaderSize = 54;

} // namespace

QImage decodePlainBitmap(QByteArrayView file)
{
    const auto *bytes = reinterpret_cast<const uchar *>(file.data());
    const qsizetype size = file.size();
    if (size < HeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    const quint32 pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(bytes + 14);
    const qint32 width = qFromLittleEndian<qint32>(bytes + 18);
    const qint32 height = qFromLittleEndian<qint32>(bytes + 22);
    const quint16 planes = qFromLittleEndian<quint16>(bytes + 26);
    const quint16 bitsPerPixel = qFromLittleEndian<quint16>(bytes + 28);
    const quint32 compression = qFromLittleEndian<quint32>(bytes + 30);
    // A negative height marks a top-down bitmap; that and the rest go to Qt.
    if (infoSize < 40 || planes != 1 || bitsPerPixel != 24 || compression != 0 || width <= 0
        || height <= 0)
        return {};
    const qsizetype stride = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    if (pixelOffset < HeaderSize || pixelOffset > size || (size - pixelOffset) / stride < height)
        return {};

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const uchar *row = bytes + pixelOffset + (height - 1) * stride;
    for (int y = 0; y < height; ++y, row -= stride) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *pixel = row;
        // A pixel's blue, green and red are the low three bytes of a QRgb
        // read little-endian from its place, so each takes one load. The
        // row's last pixel is read byte by byte: its fourth byte can lie
        // past the end of the file.
        int x = 0;
        for (; x < width - 1; ++x, pixel += 3)
            line[x] = 0xff000000u | (qFromLittleEndian<quint32>(pixel) & 0x00ffffffu);
        line[x] = qRgb(pixel[2], pixel[1], pixel[0]);
    }
    return image;
}

QPixmap bitmapPixmap(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // An uncompressed resource maps without a copy.
        if (const uchar *bytes = file.map(0, file.size())) {
            QImage image = decodePlainBitmap(QByteArrayView(bytes, file.size()));
            if (!image.isNull())
                return QPixmap::fromImage(std::move(image));
        }
    }
    return QPixmap(path);
}
