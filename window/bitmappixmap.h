// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QPixmap>
#include <QString>

// The pixmap of a bitmap file. A 24-bit uncompressed bitmap stored bottom-up,
// as the drawing program writes the start picture, is decoded in one pass
// straight from the file's mapped bytes, at a fraction of what the image
// reader costs start-up. Any other file goes through the reader.
QPixmap bitmapPixmap(const QString &path);

// The image of such a bitmap file; a null image for a file of any other kind
// or one cut short.
QImage decodePlainBitmap(QByteArrayView file);
