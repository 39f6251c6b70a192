#pragma once

// The program in a working folder of a test's own, for the tests that look
// at the data file a save writes. The data file lies beside the working
// folder: <base>/workdata.dat.
#include "fmain.h"
#include "windowtesting.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// Files the test writes are dated back, so that any later write shows.
inline const QDateTime OldTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

inline bool writeOldFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
        && file.setFileTime(OldTime, QFileDevice::FileModificationTime);
}

// What typing into a box does with the text already in it.
enum class Typing { Append, Replace };

// The working folder "work" inside a base folder and the window's controls.
// Each test starts the window itself, as it needs the program's exit and
// the window's showing handled.
class ProgramFixture
{
public:
    explicit ProgramFixture(const QString &base)
        : workDir(base + QStringLiteral("/work")), dataFile(base + QStringLiteral("/workdata.dat"))
    {
        QVERIFY(QDir().mkpath(workDir));
        QVERIFY(QDir::setCurrent(workDir));
    }

    ~ProgramFixture() { QDir::setCurrent(QDir::tempPath()); }

    template<typename T>
    T *child(const char *name)
    {
        return control<T>(w.get(), name);
    }

    void trigger(const char *action) { child<QAction>(action)->trigger(); }
    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    void type(const char *box, const QString &text, Typing typing = Typing::Append)
    {
        auto *edit = child<QLineEdit>(box);
        QTest::mouseClick(edit, Qt::LeftButton);
        if (typing == Typing::Replace) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
        }
        typeKeys(edit, text);
    }

    QString workDir;
    QString dataFile;
    std::unique_ptr<fMain> w;
};
