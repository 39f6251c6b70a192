#include "datafilecheck.h"

#include "datafile.h"

#include <memory>

namespace {

QString Where(int p, int s = -1)
{
    return s < 0 ? QStringLiteral("player %1").arg(p) : QStringLiteral("player %1 alias %2").arg(p).arg(s);
}

QString CheckValue(const QString &value, const QString &where)
{
    if (value.contains(QLatin1Char(',')))
        return where + QStringLiteral(" holds a comma");
    if (value.contains(QLatin1Char('\n')))
        return where + QStringLiteral(" holds a line feed");
    return {};
}

// What the reader may leave in the store, whatever the bytes were.
QString CheckStore(const PlayerStore &store)
{
    if (store.RecordCount < 0 || store.RecordCount > PlayerStore::MaxPlayers)
        return QStringLiteral("RecordCount %1 outside the tables").arg(store.RecordCount);
    if (store.CurrentPlayer != 0 || store.DataChanged)
        return QStringLiteral("loading changed CurrentPlayer or DataChanged");
    for (int p = 0; p < store.RecordCount; ++p) {
        const int count = store.AliasCount[p];
        if (count < 0 || count > PlayerStore::MaxAliases)
            return QStringLiteral("AliasCount %1 of %2 outside the tables").arg(count).arg(Where(p));
        QString fault = CheckValue(store.PlayerName[p], Where(p) + QStringLiteral(" name"));
        if (fault.isEmpty())
            fault = CheckValue(store.PlayerEmail[p], Where(p) + QStringLiteral(" e-mail"));
        for (int s = 0; fault.isEmpty() && s < count; ++s) {
            if (store.PlayerAlias[p][s] == QLatin1String("DONE"))
                return Where(p, s) + QStringLiteral(" is the end marker");
            fault = CheckValue(store.PlayerAlias[p][s], Where(p, s));
        }
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

QString Compare(const PlayerStore &a, const PlayerStore &b)
{
    if (a.RecordCount != b.RecordCount)
        return QStringLiteral("%1 players read back as %2").arg(a.RecordCount).arg(b.RecordCount);
    for (int p = 0; p < a.RecordCount; ++p) {
        if (a.PlayerName[p] != b.PlayerName[p])
            return Where(p) + QStringLiteral(" name read back differently");
        if (a.PlayerEmail[p] != b.PlayerEmail[p])
            return Where(p) + QStringLiteral(" e-mail read back differently");
        if (a.AliasCount[p] != b.AliasCount[p])
            return Where(p) + QStringLiteral(" alias count read back differently");
        for (int s = 0; s < a.AliasCount[p]; ++s) {
            if (a.PlayerAlias[p][s] != b.PlayerAlias[p][s])
                return Where(p, s) + QStringLiteral(" read back differently");
        }
    }
    return {};
}

QString RoundTrip(const PlayerStore &store, FileFormat format, const QString &how)
{
    const QByteArray written = WritePlayers(store, format);

    auto again = std::make_unique<PlayerStore>();
    const LoadResult reread = ReadPlayers(written, *again);
    if (reread.status != LoadResult::Status::Loaded)
        return how + QStringLiteral(": the written file did not load: ") + reread.error;
    if (reread.playersLeftOut != 0 || reread.aliasesLeftOut != 0)
        return how + QStringLiteral(": the written file holds more than the tables");
    if (const QString fault = Compare(store, *again); !fault.isEmpty())
        return how + QStringLiteral(": ") + fault;

    // Saving what was read back writes the very same bytes.
    FileFormat rewrittenFormat = reread.file.format;
    if (WritePlayers(*again, rewrittenFormat) != written)
        return how + QStringLiteral(": saving again wrote different bytes");
    return {};
}

} // namespace

QString CheckDataFileBytes(const QByteArray &bytes)
{
    auto store = std::make_unique<PlayerStore>();
    const LoadResult loaded = ReadPlayers(bytes, *store);
    // Refused bytes leave the store as it was.
    if (loaded.status == LoadResult::Status::Refused)
        return store->RecordCount == 0 && store->PlayerName[0].isEmpty() && store->AliasCount[0] == 0
            ? QString()
            : QStringLiteral("refused bytes left players in the store");
    if (loaded.status != LoadResult::Status::Loaded)
        return QStringLiteral("bytes in memory did not load: ") + loaded.error;
    if (const QString fault = CheckStore(*store); !fault.isEmpty())
        return fault;
    // The window saves in the encoding the file was read in.
    if (const QString fault = RoundTrip(*store, loaded.file.format, QStringLiteral("same encoding"));
        !fault.isEmpty())
        return fault;
    if (const QString fault = RoundTrip(*store, FileFormat(), QStringLiteral("as UTF-8"));
        !fault.isEmpty())
        return fault;

    // An edit may take away the very values that decided the encoding: the
    // first alias goes, as with Remove Selected Alias.
    if (store->RecordCount == 0 || store->AliasCount[0] == 0)
        return {};
    auto edited = std::make_unique<PlayerStore>(*store);
    const int count = --edited->AliasCount[0];
    for (int s = 0; s < count; ++s)
        edited->PlayerAlias[0][s] = edited->PlayerAlias[0][s + 1];
    return RoundTrip(*edited, loaded.file.format, QStringLiteral("after removing an alias"));
}
