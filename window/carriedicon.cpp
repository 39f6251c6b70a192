// SPDX-License-Identifier: MIT

#include "carriedicon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// QIcon decodes each file it is given at once, some 90 000 pixels of PNG for
// the eight sizes. The carried icon serves where the platform names no icon
// theme, as the offscreen platform does, and there nothing may ever ask the
// window for its icon. So this engine makes that same icon on first use and
// answers every question with it.
class CarriedIconEngine : public QIconEngine
{
public:
    explicit CarriedIconEngine(const QStringList &files) : files(files) { }

    QIconEngine *clone() const override { return new CarriedIconEngine(*this); }
    QString key() const override { return QStringLiteral("CarriedIconEngine"); }

    // QWidget::setWindowIcon asks this at once; finding the files is enough.
    bool isNull() override
    {
        return std::none_of(files.cbegin(), files.cend(),
                            [](const QString &file) { return QFile::exists(file); });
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
            for (const QString &file : files)
                made->addFile(file);
        }
        return *made;
    }

    QStringList files;
    std::optional<QIcon> made;
};

} // namespace

QIcon CarriedIcon()
{
    QStringList files;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral(":/icons/hicolor/%1x%1/apps/" KELVORNE_APP_ID ".png").arg(size);
    return QIcon(new CarriedIconEngine(files));
}
