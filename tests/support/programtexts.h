// SPDX-License-Identifier: MIT

#pragma once

// The program's own texts that more than one test looks for, as the user
// reads them.
#include <QString>

inline const QString HelpNewPlayer =
    QStringLiteral("Enter name and email, then enter Alias and hit enter or click Add Alias.");
inline const QString HelpBrowse =
    QStringLiteral("Use the drop down menu to select a player. Then view/edit their information.");
inline const QString HelpSearch =
    QStringLiteral("Select the method to search by and enter a value. Then click Search");
inline const QString SearchPrompt = QStringLiteral("Enter Search Information Here");

// Message boxes, as "title: text".
inline const QString AliasNotAllowed = QStringLiteral(
    "Alias Not Allowed: \"DONE\" cannot be an alias: the data file uses it to mark the end "
    "of a player's aliases.");
inline const QString TooManyAliases = QStringLiteral(
    "Too Many Aliases: A player can have at most 101 aliases. This alias was not added.");
inline const QString SaveQuestion = QStringLiteral("Save: Do you wish to save changes?");
