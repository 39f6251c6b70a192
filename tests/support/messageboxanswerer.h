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

// Answers the message boxes that a test makes the window show, one after
// another: a short polling timer finds the modal box, notes what it showed
// and presses the button of the next answer's caption ("Yes", "OK", "Keep
// That File"). A box without that button, or one beyond the answers, gets its
// No or else its first button, so an unexpected box cannot hang the test;
// the notes show it.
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
