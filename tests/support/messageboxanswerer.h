#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers every message box that a test makes the window show: a short
// polling timer finds the modal box, notes "title: text" and presses the
// chosen button. Boxes shown one after another are each answered once.
class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : Answer(answer)
    {
        connect(&Poll, &QTimer::timeout, this, &MessageBoxAnswerer::answerBox);
        Poll.start(10);
    }

    QStringList seen;

private:
    void answerBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        QAbstractButton *button = box->button(Answer);
        if (!button)
            button = box->buttons().value(0);
        button->click();
    }

    QMessageBox::StandardButton Answer;
    QTimer Poll;
};
