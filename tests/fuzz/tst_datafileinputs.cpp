// SPDX-License-Identifier: MIT
// Every input kept for the data file fuzz target, run through the same checks
// in the ordinary test build: the starting corpus and each input the fuzzer
// ever found a fault with.
#include "datafilecheck.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class tst_DataFileInputs : public QObject
{
    Q_OBJECT

private slots:
    void readWriteReadBack_data();
    void readWriteReadBack();
};

void tst_DataFileInputs::readWriteReadBack_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(FUZZ_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void tst_DataFileInputs::readWriteReadBack()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString fault = checkDataFileBytes(file.readAll());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(tst_DataFileInputs)
#include "tst_datafileinputs.moc"
