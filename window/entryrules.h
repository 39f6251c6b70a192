// SPDX-License-Identifier: MIT

#pragma once

#include <QStringList>
#include <QValidator>

class QLineEdit;
class QWidget;

// Keeps out of a data-entry box the characters that separate the fields and
// lines of the data file: a comma or a line break inside a name, e-mail or
// alias would shift every later field of the file. They are removed from
// whatever is typed or pasted, the rest is kept as it stands, and a short
// hint at the box says that something was left out. The same hint tells
// when typing or a paste ran past the most the box holds; what is kept of it
// ends between two characters, never inside one.
class FieldValidator : public QValidator
{
    Q_OBJECT

public:
    explicit FieldValidator(QLineEdit *entryBox);

    State validate(QString &input, int &pos) const override;

private:
    void leftOutPastLimit() const;
    void hint(const QString &text) const;

    QLineEdit *box;
    // What one edit has left out so far; a paste can both run past the
    // limit and bring commas.
    mutable QStringList hints;
};

// Whether text may join an alias list that already holds inUse aliases. If
// it may not, a message box tells the user why and nothing is to change.
// The text is expected to be non-empty.
bool acceptAlias(QWidget *parent, const QString &text, int inUse);
