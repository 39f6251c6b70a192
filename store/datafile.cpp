#include "datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char *const Windows1252 = "windows-1252";

// Follows the sequence of fields: a comma and a line end separate fields
// alike. A line end is CR LF, a lone LF or a lone CR; a line end that
// directly follows another one (an empty line) is skipped, and so are empty
// lines at the start of the file.
class FieldReader
{
public:
    explicit FieldReader(QStringView text)
        : pos(text.data()), end(text.data() + text.size())
    {
        skipLineEnds();
    }

    bool atEnd() const { return pos == end; }

    QStringView next()
    {
        const QChar *start = pos;
        while (pos != end && !isSeparator(*pos))
            ++pos;
        const QStringView field(start, pos);
        if (pos != end) {
            if (*pos == u',')
                ++pos;
            else
                skipLineEnds();
        }
        return field;
    }

private:
    static bool isSeparator(QChar c) { return c == u',' || c == u'\r' || c == u'\n'; }

    void skipLineEnds()
    {
        while (pos != end && (*pos == u'\r' || *pos == u'\n'))
            ++pos;
    }

    const QChar *pos;
    const QChar *end;
};

// A file that is not valid UTF-8 came from an 8-bit Windows system. The
// decoder is stateless so that a sequence cut off at the end counts as an
// error instead of being dropped, and a leading byte-order mark is kept as
// text so that saving gives back the bytes that were read.
QString decode(const QByteArray &bytes, TextEncoding &encoding)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        encoding = TextEncoding::Utf8;
        return text;
    }
    QStringDecoder windows(Windows1252, QStringDecoder::Flag::Stateless);
    encoding = TextEncoding::Windows1252;
    return windows(bytes);
}

QString storeText(const PlayerStore &store)
{
    const int players = qBound(0, store.RecordCount, PlayerStore::MaxPlayers);
    const QLatin1StringView comma(",");
    const QLatin1StringView marker(",DONE,");
    const QLatin1StringView lineEnd("\r\n");

    qsizetype length = 0;
    for (int p = 0; p < players; ++p) {
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        length += store.PlayerName[p].size() + marker.size() + store.PlayerEmail[p].size()
                + lineEnd.size();
        for (int s = 0; s < aliases; ++s)
            length += comma.size() + store.PlayerAlias[p][s].size();
    }

    QString text;
    text.reserve(length);
    for (int p = 0; p < players; ++p) {
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        text += store.PlayerName[p];
        for (int s = 0; s < aliases; ++s) {
            text += comma;
            text += store.PlayerAlias[p][s];
        }
        text += marker;
        text += store.PlayerEmail[p];
        text += lineEnd;
    }
    return text;
}

// Writes in the wanted encoding when every value fits it, otherwise the whole
// file as UTF-8, so that no character is ever replaced.
QByteArray encode(const QString &text, TextEncoding &encoding)
{
    if (encoding == TextEncoding::Windows1252) {
        QStringEncoder windows(Windows1252, QStringEncoder::Flag::Stateless);
        QByteArray bytes = windows(text);
        if (!windows.hasError())
            return bytes;
    }
    encoding = TextEncoding::Utf8;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return utf8(text);
}

} // namespace

QString DataFilePath()
{
    return QDir::currentPath() + QStringLiteral("data.dat");
}

LoadResult ReadPlayers(QIODevice &device, PlayerStore &store)
{
    LoadResult result;
    if (!device.isReadable()) {
        result.status = LoadResult::Status::ReadError;
        result.error = device.errorString();
        return result;
    }
    const QByteArray bytes = device.readAll();
    if (const auto *file = qobject_cast<QFileDevice *>(&device);
        file && file->error() != QFileDevice::NoError) {
        result.status = LoadResult::Status::ReadError;
        result.error = file->errorString();
        return result;
    }

    const QString text = decode(bytes, result.encoding);
    result.status = LoadResult::Status::Loaded;

    FieldReader reader(text);
    int n = 0;
    while (!reader.atEnd()) {
        const bool kept = n < PlayerStore::MaxPlayers;
        const QStringView name = reader.next();
        int aliases = 0;
        bool marked = false;
        while (!reader.atEnd()) {
            const QStringView field = reader.next();
            if (field == u"DONE") {
                marked = true;
                break;
            }
            if (!kept)
                continue;
            if (aliases < PlayerStore::MaxAliases)
                store.PlayerAlias[n][aliases++] = field.toString();
            else
                ++result.aliasesLeftOut;
        }
        // A player cut off before the e-mail keeps what was read.
        const QStringView email = marked && !reader.atEnd() ? reader.next() : QStringView();
        if (kept) {
            store.PlayerName[n] = name.toString();
            store.AliasCount[n] = std::int16_t(aliases);
            store.PlayerEmail[n] = email.toString();
            ++n;
        } else {
            ++result.playersLeftOut;
        }
    }
    store.RecordCount = n;
    return result;
}

SaveResult WritePlayers(QIODevice &device, const PlayerStore &store, TextEncoding encoding)
{
    SaveResult result;
    result.encoding = encoding;
    if (!device.isWritable()) {
        result.error = device.errorString();
        return result;
    }
    const QByteArray bytes = encode(storeText(store), result.encoding);
    // A short write is followed by another, which reports the system's reason
    // when the device is truly out of room.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            result.error = device.errorString();
            return result;
        }
        done += written;
    }
    result.ok = true;
    return result;
}

LoadResult LoadDataFile(PlayerStore &store)
{
    const QString path = DataFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LoadResult result;
        if (QFileInfo::exists(path)) {
            result.status = LoadResult::Status::ReadError;
            result.error = file.errorString();
        }
        return result;
    }
    return ReadPlayers(file, store);
}

SaveResult SaveDataFile(const PlayerStore &store, TextEncoding encoding)
{
    // Written beside the old file and then put in its place, so a crash or a
    // full disk leaves the old list whole. Unbuffered, so that every failed
    // write shows at once instead of being lost in a buffer at commit().
    QSaveFile file(DataFilePath());
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        SaveResult result;
        result.encoding = encoding;
        result.error = file.errorString();
        return result;
    }
    SaveResult result = WritePlayers(file, store, encoding);
    if (!result.ok) {
        file.cancelWriting();
        file.commit();
        return result;
    }
    if (!file.commit()) {
        result.ok = false;
        result.error = file.errorString();
    }
    return result;
}
