// SPDX-License-Identifier: MIT

#pragma once

#include <QStringList>
#include <QValidator>

class QLineEdit;
class QWidget;

// Keeps commas and line breaks, which would shift every later field of the data file, out of a
// data-entry box, and says in a tooltip under the box what typing or a paste left out, or what
// ran past the box's maximum length; text cut at that length ends between two characters, never
// inside a surrogate pair.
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
