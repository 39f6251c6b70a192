#include "entryrules.h"

#include "playerstore.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QToolTip>

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

} // namespace

FieldValidator::FieldValidator(QLineEdit *box) : QValidator(box), Box(box) { }

QValidator::State FieldValidator::validate(QString &input, int &pos) const
{
    const qsizetype before = input.size();
    // The cursor stays behind the same character it followed.
    const qsizetype removedBeforeCursor =
        std::count_if(input.cbegin(), input.cbegin() + pos, isSeparator);
    input.removeIf(isSeparator);
    if (input.size() != before) {
        pos -= int(removedBeforeCursor);
        QToolTip::showText(Box->mapToGlobal(QPoint(0, Box->height())),
                           tr("Commas and line breaks cannot be stored and were left out."), Box);
    }
    return Acceptable;
}

bool AcceptAlias(QWidget *parent, const QString &text, int inUse)
{
    // The data file ends a player's alias list at a field of exactly "DONE".
    if (text == QLatin1String("DONE")) {
        QMessageBox::warning(parent, QObject::tr("Alias Not Allowed"),
                             QObject::tr("\"DONE\" cannot be an alias: the data file uses it "
                                         "to mark the end of a player's aliases."));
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
