// SPDX-License-Identifier: MIT

#include "players.h"

#include <QStringEncoder>
#include <QTest>

// Converts between the tables of players that tests write down, the store's fixed slots and the
// bytes of a data file, and reports where two stores or players differ. Tables go into a store
// through addPlayers() and come back through playersOf(), while listFile() gives the bytes to
// expect on disk. The generators build lists of chosen size for the limits, and longFullList()
// stretches the values of fullList().
char *toString(const Player &player)
{
    const auto quoted = [](const QStringList &texts) {
        return texts.isEmpty()
            ? QStringLiteral("-")
            : QLatin1Char('"') + texts.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    };
    // One arg() call fills all four places in a single pass, so a "%1" inside a name or alias is
    // not taken for a place.
    return QTest::toString(
        QStringLiteral("\"%1\" <%2> aliases %3 leftovers %4")
            .arg(player.name, player.email, quoted(player.aliases), quoted(player.leftovers)));
}

void addPlayers(PlayerStore &store, const Players &players)
{
    for (const Player &player : players) {
        // Neither the number of players nor that of the texts is checked against the store's
        // limits here; the caller must keep to them.
        const int p = store.RecordCount++;
        store.PlayerName[p] = player.name;
        store.PlayerEmail[p] = player.email;
        const QStringList texts = player.aliases + player.leftovers;
        for (int s = 0; s < texts.size(); ++s)
            store.PlayerAlias[p][s] = texts.at(s);
        // Only the aliases are counted, though the leftovers lie right behind them. With aliases
        // Red and leftovers Old, slots 0 and 1 are filled and the count is 1.
        store.AliasCount[p] = std::int16_t(player.aliases.size());
    }
}

std::unique_ptr<PlayerStore> makeStore(const Players &players)
{
    auto store = std::make_unique<PlayerStore>();
    addPlayers(*store, players);
    return store;
}

Players playersOf(const PlayerStore &store)
{
    Players players;
    // Leftovers stay empty in the result, so a player written down with leftovers does not compare
    // equal to the one read back.
    for (int p = 0; p < store.RecordCount; ++p)
        players.append({store.PlayerName[p], store.PlayerEmail[p], storedAliases(store, p)});
    return players;
}

QStringList storedAliases(const PlayerStore &store, int player)
{
    QStringList texts;
    for (int s = 0; s < store.AliasCount[player]; ++s)
        texts << store.PlayerAlias[player][s];
    return texts;
}

// Texts go in as they are, without quoting, so a comma in a name or alias would split it into two
// values. Leftovers are not written.
QByteArray listFile(const Players &players)
{
    QByteArray bytes;
    for (const Player &player : players) {
        bytes += player.name.toUtf8();
        for (const QString &alias : player.aliases)
            bytes += ',' + alias.toUtf8();
        bytes += ',';
        bytes += DataFormat::EndOfAliases;
        bytes += ',' + player.email.toUtf8() + "\r\n";
    }
    return bytes;
}

QByteArray utf16File(const QString &text, TextEncoding byteOrder)
{
    // Any encoding other than Utf16LE is written as Utf16BE.
    const bool little = byteOrder == TextEncoding::Utf16LE;
    QStringEncoder encoder(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
    // The mark is put in by hand because the encoder writes none unless asked to.
    return (little ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff")) + encoder.encode(text);
}

Players numberedPlayers(int count, int aliases)
{
    Players players;
    for (int p = 0; p < count; ++p) {
        Player player {QStringLiteral("Player%1").arg(p),
                       QStringLiteral("player%1@example.org").arg(p)};
        for (int s = 0; s < aliases; ++s)
            player.aliases << QStringLiteral("Alias%1_%2").arg(p).arg(s);
        players << player;
    }
    return players;
}

Players fullList()
{
    Players players;
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        // The number is padded to three digits, as in "Player 007", so that sorting by name keeps
        // the order of the slots.
        Player player {QStringLiteral("Player %1").arg(p, 3, 10, QLatin1Char('0')),
                       QStringLiteral("player%1@example.org").arg(p)};
        // With 101 aliases, steps of 37 reach each number once, since the two share no factor.
        // Player 0 gets handle0-0, handle37-0, handle74-0, then handle10-0, as 111 leaves 10. The
        // player's number at the end keeps aliases distinct between players.
        for (int s = 0; s < PlayerStore::MaxAliases; ++s)
            player.aliases
                << QStringLiteral("handle%1-%2").arg((s * 37 + p) % PlayerStore::MaxAliases).arg(p);
        players << player;
    }
    return players;
}

Players longFullList(const QString &words)
{
    const auto lengthened = [&words](const QString &value) {
        QString text = value;
        // The added space makes the text grow even if the words are empty, so the loop ends. The
        // value stays in front, which keeps lengthened values as distinct as they were.
        while (text.size() < LongValueLength)
            text += QLatin1Char(' ') + words;
        text.truncate(LongValueLength);
        return text;
    };
    Players players = fullList();
    for (Player &player : players) {
        player.name = lengthened(player.name);
        player.email = lengthened(player.email);
        for (QString &alias : player.aliases)
            alias = lengthened(alias);
    }
    return players;
}

namespace {

QString differs(const QString &where, const QString &actual, const QString &expected)
{
    // Values can run to thousands of characters, so a long one is shown by its first 60 and its
    // length.
    const auto shown = [](const QString &text) {
        return text.size() > 60 ? QLatin1Char('"') + text.left(60)
                + QStringLiteral("\"... (%1 characters)").arg(text.size())
                                : QLatin1Char('"') + text + QLatin1Char('"');
    };
    return QStringLiteral("%1 is %2, not %3").arg(where, shown(actual), shown(expected));
}

QString differs(const QString &where, qint64 actual, qint64 expected)
{
    return QStringLiteral("%1 is %2, not %3").arg(where).arg(actual).arg(expected);
}

} // namespace

QString storeDifference(const PlayerStore &actual, const PlayerStore &expected)
{
    // The counts are compared first, so a missing player is reported as a wrong RecordCount rather
    // than as an empty name in some slot.
    if (actual.RecordCount != expected.RecordCount)
        return differs(QStringLiteral("RecordCount"), actual.RecordCount, expected.RecordCount);
    if (actual.CurrentPlayer != expected.CurrentPlayer)
        return differs(QStringLiteral("CurrentPlayer"), actual.CurrentPlayer,
                       expected.CurrentPlayer);
    if (actual.DataChanged != expected.DataChanged)
        return differs(QStringLiteral("DataChanged"), actual.DataChanged, expected.DataChanged);
    // Runs over all slots, not just RecordCount of them, so a text left behind in an unused slot
    // counts as a difference.
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        const QString player = QStringLiteral("player %1").arg(p);
        if (actual.PlayerName[p] != expected.PlayerName[p])
            return differs(player + QStringLiteral(" name"), actual.PlayerName[p],
                           expected.PlayerName[p]);
        if (actual.PlayerEmail[p] != expected.PlayerEmail[p])
            return differs(player + QStringLiteral(" e-mail"), actual.PlayerEmail[p],
                           expected.PlayerEmail[p]);
        if (actual.AliasCount[p] != expected.AliasCount[p])
            return differs(player + QStringLiteral(" alias count"), actual.AliasCount[p],
                           expected.AliasCount[p]);
        for (int s = 0; s < PlayerStore::MaxAliases; ++s) {
            if (actual.PlayerAlias[p][s] != expected.PlayerAlias[p][s])
                return differs(player + QStringLiteral(" alias slot %1").arg(s),
                               actual.PlayerAlias[p][s], expected.PlayerAlias[p][s]);
        }
    }
    return {};
}
