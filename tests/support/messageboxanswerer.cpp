// SPDX-License-Identifier: MIT

#include "messageboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace {

// Answers modal message boxes from a timer, which keeps firing while a box runs its own event
// loop. Each tick looks at the active modal widget, notes a new box in seen, lets onShown act on
// it, then clicks the button whose caption matches the next answer.
QString captionOf(const QAbstractButton *button)
{
    return button->text().remove(QLatin1Char('&'));
}

} // namespace

QString ShownBox::summary() const
{
    return title + QStringLiteral(": ") + text;
}

MessageBoxAnswerer::MessageBoxAnswerer(const QStringList &captions) : answers(captions)
{
    connect(&poll, &QTimer::timeout, this, &MessageBoxAnswerer::answerBox);
    poll.start(10);
}

QStringList MessageBoxAnswerer::summaries() const
{
    QStringList texts;
    for (const ShownBox &box : seen)
        texts << box.summary();
    return texts;
}

void MessageBoxAnswerer::answerBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || box->property("answered").toBool())
        return;
    // The mark stays on the box, so a later tick that finds it still open neither notes it twice
    // nor uses up another answer.
    box->setProperty("answered", true);
    ShownBox shown {box->windowTitle(),    box->text(), box->icon(), box->standardButtons(),
                    QMessageBox::NoButton, {},          {}};
    for (const QAbstractButton *button : box->buttons())
        shown.captions << captionOf(button);
    if (QAbstractButton *button = box->defaultButton()) {
        shown.defaultButton = box->standardButton(button);
        shown.defaultCaption = captionOf(button);
    }
    seen.append(shown);

    if (onShown) {
        onShown(box);
        if (!box->isVisible())
            return;
    }
    // The answer is used up even if no button bears its caption; the next box gets the one after.
    const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
    QAbstractButton *button = nullptr;
    for (QAbstractButton *b : box->buttons()) {
        if (captionOf(b) == answer)
            button = b;
    }
    if (!button)
        button = box->button(QMessageBox::No);
    if (!button)
        button = box->buttons().value(0);
    button->click();
}
