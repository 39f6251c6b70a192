// SPDX-License-Identifier: MIT
// Run by scales.sh at each scale and set of fonts: every frame shows its four
// sides, every caption is whole, and no text is in a fixed-pitch face.
#include "messageboxanswerer.h"
#include "players.h"
#include "windowfixture.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QtTest>

#include <cmath>

class tst_Scaling : public QObject
{
    Q_OBJECT

private slots:
    void framesAreWhole_data();
    void framesAreWhole();
    void labelsFit();
    void menuBarWhole();
    void noFixedPitch();
};

void tst_Scaling::framesAreWhole_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("control");

    for (const char *name : {"tName", "tEmail", "tAlias", "lbAlias"})
        QTest::newRow(name) << "mAdd" << name;
    for (const char *name : {"cNames", "tBemail", "Balias", "tAddNew"})
        QTest::newRow(name) << "mBrowse" << name;
    QTest::newRow("tSearch") << "mSearch"
                             << "tSearch";
    QTest::newRow("tHelp") << "mSearch"
                           << "tHelp";
}

static bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= 24;
}

// Whether the band holds a pixel of neither the box's inside nor the panel
// around it: a pixel of the frame.
static bool frameIn(const QImage &image, const QRect &band, const QColor &inside,
                    const QColor &around)
{
    const QRect pixels = band.intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (!near(c, inside) && !near(c, around))
                return true;
        }
    return false;
}

void tst_Scaling::framesAreWhole()
{
    QFETCH(QString, command);
    QFETCH(QString, control);

    WindowFixture program;
    QVERIFY(program.start());
    fMain &window = *program.window();
    program.trigger(qPrintable(command));
    auto *box = program.control<QWidget>(qPrintable(control));
    // The inside of the box, whatever colour it has when enabled or not.
    const QColor inside = box->palette().color(
        box->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base);
    const QColor around = box->parentWidget()->palette().color(QPalette::Window);

    // The window as the screen shows it, in device pixels, with each box at
    // the fractional place it has there, once the screen has drawn the panel.
    // (QWidget::grab paints each control afresh and does not show what the
    // screen does.)
    const qreal ratio = window.devicePixelRatioF();
    const QRectF place(QPointF(box->mapTo(&window, QPoint(0, 0))) * ratio,
                       QSizeF(box->size()) * ratio);
    // Each side's band: the device pixels that one pixel of frame covers,
    // along the middle half of that side.
    const int left = int(std::floor(place.left())), right = int(std::ceil(place.right())) - 1;
    const int top = int(std::floor(place.top())), bottom = int(std::ceil(place.bottom())) - 1;
    const int edge = int(std::ceil(ratio));
    const int midX = int(place.left() + place.width() / 4), midW = int(place.width() / 2);
    const int midY = int(place.top() + place.height() / 4), midH = int(place.height() / 2);
    const QList<std::pair<const char *, QRect>> sides {
        {"top", QRect(midX, top, midW, edge)},
        {"bottom", QRect(midX, bottom - edge + 1, midW, edge)},
        {"left", QRect(left, midY, edge, midH)},
        {"right", QRect(right - edge + 1, midY, edge, midH)},
    };
    const auto missing = [&] {
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        if (shot.size() != (QSizeF(window.size()) * ratio).toSize())
            return QStringLiteral("a shot of %1x%2 pixels, not the window's")
                .arg(shot.width())
                .arg(shot.height());
        for (const auto &[side, band] : sides)
            if (!frameIn(shot, band, inside, around))
                return QStringLiteral("no %1 border at %2x").arg(QLatin1String(side)).arg(ratio);
        return QString();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(missing().isEmpty(), qPrintable(missing()), WaitMs);
}

void tst_Scaling::labelsFit()
{
    WindowFixture program;
    QVERIFY(program.start());

    for (QLabel *label : program.window()->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        // The ink of the text, from where the label starts it.
        const QRectF ink = QFontMetricsF(label->font(), label).tightBoundingRect(label->text());
        QVERIFY2(ink.right() <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 \"%2\" needs %3 of its %4 pixels")
                                .arg(label->objectName(), label->text())
                                .arg(ink.right())
                                .arg(label->contentsRect().width())));
    }
}

// The Statistics caption of a full list stands on the bar with the menus, not
// behind the bar's extension button, where a user would never look for it.
void tst_Scaling::menuBarWhole()
{
    WindowFixture program;
    QVERIFY(program.start(listFile(numberedPlayers(101, 0))));
    QCOMPARE(program.control<QAction>("mStats")->text(), QStringLiteral("Number of Records:  101"));

    QMenuBar *bar = program.window()->menuBar();
    QCOMPARE(bar->width(), program.window()->width());
    for (QAction *action : bar->actions()) {
        const QRect place = bar->actionGeometry(action);
        QVERIFY2(!place.isEmpty() && bar->rect().contains(place),
                 qPrintable(QStringLiteral("\"%1\" at %2..%3 of the bar's %4 pixels")
                                .arg(action->text())
                                .arg(place.left())
                                .arg(place.right())
                                .arg(bar->width())));
    }
    auto *extension = bar->findChild<QWidget *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(!extension || !extension->isVisible());
}

// Neither the window's controls, its menus nor a message box it shows are
// drawn in a typewriter face, whatever the desktop's default font resolves to.
void tst_Scaling::noFixedPitch()
{
    QStringList fixed;
    auto check = [&](QWidget *top) {
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *widget : std::as_const(widgets)) {
            const QFontInfo drawn(widget->font());
            if (drawn.fixedPitch())
                fixed << widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className()
                        + QStringLiteral(" in ") + drawn.family();
        }
    };
    WindowFixture program;
    // A folder at the list's place makes the window speak at start-up.
    QVERIFY(QDir().mkdir(program.dataFile));
    MessageBoxAnswerer answerer;
    answerer.onShown = check;
    QVERIFY(program.start());
    check(program.window());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, WaitMs);
    QVERIFY2(fixed.isEmpty(), qPrintable(fixed.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_Scaling)
#include "tst_scaling.moc"
