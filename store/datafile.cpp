#include "datafile.h"

#include <QDir>

QString DataFilePath()
{
    return QDir::currentPath() + QStringLiteral("data.dat");
}

LoadResult ReadPlayers(QIODevice &, PlayerStore &) { return {}; }
SaveResult WritePlayers(QIODevice &, const PlayerStore &, TextEncoding) { return {}; }
LoadResult LoadDataFile(PlayerStore &) { return {}; }
SaveResult SaveDataFile(const PlayerStore &, TextEncoding) { return {}; }
