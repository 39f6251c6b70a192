// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// What a message box showed.
struct ShownBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QStringList captions; // of the buttons, without their mnemonic marks
    QString defaultCaption;

    // "title: text"
    QString summary() const;
};

// Notes each modal box the window shows and presses the next answer's caption
// ("Yes", "Keep That File"); an unexpected box gets No or its first button, so
// it cannot hang the test.
class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(const QStringList &captions = {});

    // "title: text" of each box seen.
    QStringList summaries() const;

    QList<ShownBox> seen;
    // Runs with each box once it is noted, before it is answered; a box it
    // closes itself is not answered.
    std::function<void(QMessageBox *)> onShown;

private:
    void answerBox();

    QStringList answers;
    QTimer poll;
};
