// SPDX-License-Identifier: MIT

#include "entryrules.h"

#include "datafile.h"
#include "playerstore.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    return DataFormat::isSeparator(c.unicode());
}

// The box cuts what runs past its limit after so many UTF-16 units, which can
// part a character beyond U+FFFF (an emoji, say) from its second half. Half a
// character is no text: it would show as a stray mark and be saved as U+FFFD.
// So the box keeps whole characters only, and the cursor stays where it was
// among them.
void keepWholeCharacters(QString &input, int &pos)
{
    if (input.isValidUtf16())
        return;
    QString whole;
    whole.reserve(input.size());
    const int cursor = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c.isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate()) {
            whole += c;
            whole += input.at(++i);
        } else if (!c.isSurrogate()) {
            whole += c;
        } else if (i < cursor) {
            --pos;
        }
    }
    input = whole;
}

} // namespace

FieldValidator::FieldValidator(QLineEdit *entryBox) : QValidator(entryBox), box(entryBox)
{
    // The box cuts what the user types or pastes beyond its limit and says
    // so; text set from code is cut without a word.
    connect(entryBox, &QLineEdit::inputRejected, this, &FieldValidator::leftOutPastLimit);
}

QValidator::State FieldValidator::validate(QString &input, int &pos) const
{
    const qsizetype before = input.size();
    // The cursor stays behind the same character it followed.
    const qsizetype removedBeforeCursor =
        std::count_if(input.cbegin(), input.cbegin() + pos, isSeparator);
    input.removeIf(isSeparator);
    if (input.size() != before) {
        pos -= int(removedBeforeCursor);
        hint(tr("Commas and line breaks cannot be stored and were left out."));
    }
    keepWholeCharacters(input, pos);
    return Acceptable;
}

void FieldValidator::leftOutPastLimit() const
{
    hint(tr("This box holds at most %L1 characters; the rest was left out.").arg(box->maxLength()));
}

void FieldValidator::hint(const QString &text) const
{
    // The box cuts a paste before the separators are removed, in the same
    // event; the next event's hints start afresh.
    if (hints.isEmpty())
        QTimer::singleShot(0, this, [this] { hints.clear(); });
    if (!hints.contains(text))
        hints << text;
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), hints.join(QLatin1Char('\n')),
                       box);
}

bool acceptAlias(QWidget *parent, const QString &text, int inUse)
{
    // The data file ends a player's alias list at a field of exactly this text.
    const QLatin1String endOfAliases(DataFormat::EndOfAliases);
    if (text == endOfAliases) {
        QMessageBox::warning(parent, QObject::tr("Alias Not Allowed"),
                             QObject::tr("\"%1\" cannot be an alias: the data file uses it "
                                         "to mark the end of a player's aliases.")
                                 .arg(endOfAliases));
        return false;
    }
    if (inUse >= PlayerStore::MaxAliases) {
        QMessageBox::warning(parent, QObject::tr("Too Many Aliases"),
                             QObject::tr("A player can have at most %1 aliases. "
                                         "This alias was not added.")
                                 .arg(PlayerStore::MaxAliases));
        return false;
    }
    return true;
}
