#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QPixmap>
#include <QString>

// The pixmap of a bitmap file. A 24-bit uncompressed bitmap stored bottom-up,
// as the drawing program writes the start picture, is decoded straight from
// the file's bytes; that spares the image reader's search for format plugins
// and its copies. Any other file goes through Qt's image reader.
QPixmap BitmapPixmap(const QString &path);

// The image of such a bitmap file; a null image for a file of any other kind
// or one cut short.
QImage DecodePlainBitmap(QByteArrayView file);
