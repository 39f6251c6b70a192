#include "datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const char *const Windows1252 = "windows-1252";

// Follows the sequence of fields: a comma and a line end separate fields
// alike. A line end is CR LF, a lone LF or a lone CR; a line end that
// directly follows another one (an empty line) is skipped, and so are empty
// lines at the start of the file. The separators are the same bytes in every
// encoding the file may have, so the fields are found before decoding.
class FieldReader
{
public:
    explicit FieldReader(QByteArrayView bytes) : pos(bytes.begin()), end(bytes.end())
    {
        skipLineEnds();
    }

    bool atEnd() const { return pos == end; }

    QByteArrayView next()
    {
        const char *start = pos;
        while (pos != end && !isSeparator(*pos))
            ++pos;
        const QByteArrayView field(start, pos);
        if (pos != end) {
            if (*pos == ',')
                ++pos;
            else
                skipLineEnds();
        }
        return field;
    }

private:
    static bool isSeparator(char c) { return c == ',' || c == '\r' || c == '\n'; }

    void skipLineEnds()
    {
        while (pos != end && (*pos == '\r' || *pos == '\n'))
            ++pos;
    }

    const char *pos;
    const char *end;
};

// Fills the store from the fields, up to its capacity, and counts what does
// not fit. Stops early, returning false, once the decoder has met bytes that
// are not in its encoding. Only the values kept are decoded: they are what
// the program shows and saves back.
bool readFields(QByteArrayView bytes, QStringDecoder &decoder, PlayerStore &store,
                LoadResult &result)
{
    result.playersLeftOut = 0;
    result.aliasesLeftOut = 0;
    FieldReader reader(bytes);
    int n = 0;
    while (!reader.atEnd()) {
        const bool kept = n < PlayerStore::MaxPlayers;
        const QByteArrayView name = reader.next();
        int aliases = 0;
        while (!reader.atEnd()) {
            const QByteArrayView field = reader.next();
            if (field == "DONE")
                break;
            if (!kept)
                continue;
            if (aliases < PlayerStore::MaxAliases)
                store.PlayerAlias[n][aliases++] = decoder.decode(field);
            else
                ++result.aliasesLeftOut;
        }
        // A player cut off before the e-mail keeps what was read.
        const QByteArrayView email = reader.atEnd() ? QByteArrayView() : reader.next();
        if (kept) {
            store.PlayerName[n] = decoder.decode(name);
            store.AliasCount[n] = std::int16_t(aliases);
            store.PlayerEmail[n] = decoder.decode(email);
            ++n;
        } else {
            ++result.playersLeftOut;
        }
        if (decoder.hasError())
            return false;
    }
    store.RecordCount = n;
    return true;
}

// One line per player, name,alias,...,DONE,email and CR LF, encoded field by
// field straight into one buffer.
QByteArray encodeStore(const PlayerStore &store, QStringEncoder &encoder)
{
    const int players = qBound(0, store.RecordCount, PlayerStore::MaxPlayers);
    const QByteArrayView marker(",DONE,");
    const QByteArrayView lineEnd("\r\n");

    qsizetype space = 0;
    for (int p = 0; p < players; ++p) {
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        space += encoder.requiredSpace(store.PlayerName[p].size()) + marker.size()
            + encoder.requiredSpace(store.PlayerEmail[p].size()) + lineEnd.size();
        for (int s = 0; s < aliases; ++s)
            space += 1 + encoder.requiredSpace(store.PlayerAlias[p][s].size());
    }

    QByteArray bytes(space, Qt::Uninitialized);
    char *out = bytes.data();
    for (int p = 0; p < players; ++p) {
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        out = encoder.appendToBuffer(out, store.PlayerName[p]);
        for (int s = 0; s < aliases; ++s) {
            *out++ = ',';
            out = encoder.appendToBuffer(out, store.PlayerAlias[p][s]);
        }
        out = std::copy(marker.begin(), marker.end(), out);
        out = encoder.appendToBuffer(out, store.PlayerEmail[p]);
        out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

bool readsAsUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

// Writes in the wanted encoding when every value fits it, otherwise the whole
// file as UTF-8, so that no character is ever replaced.
QByteArray encode(const PlayerStore &store, TextEncoding &encoding)
{
    if (encoding == TextEncoding::Windows1252) {
        QStringEncoder windows(Windows1252, QStringEncoder::Flag::Stateless);
        QByteArray bytes = encodeStore(store, windows);
        // Bytes that also read as UTF-8 would load as other text next time,
        // once the values that kept the file from being UTF-8 are gone.
        if (!windows.hasError() && !readsAsUtf8(bytes))
            return bytes;
    }
    encoding = TextEncoding::Utf8;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encodeStore(store, utf8);
}

} // namespace

QString DataFilePath()
{
    return QDir::currentPath() + QStringLiteral("data.dat");
}

LoadResult ReadPlayers(QIODevice &device, PlayerStore &store)
{
    LoadResult result;
    const QByteArray bytes = device.readAll();
    if (const auto *file = qobject_cast<QFileDevice *>(&device);
        file && file->error() != QFileDevice::NoError) {
        result.status = LoadResult::Status::ReadError;
        result.error = file->errorString();
        return result;
    }

    result.status = LoadResult::Status::Loaded;

    // A file that is not valid UTF-8 came from an 8-bit Windows system. The
    // decoders are stateless so that a sequence cut off at the end of a field
    // counts as an error instead of being dropped, and a leading byte-order
    // mark is kept as text so that saving gives back the bytes that were read.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    if (readFields(bytes, utf8, store, result)) {
        result.encoding = TextEncoding::Utf8;
    } else {
        QStringDecoder windows(Windows1252, QStringDecoder::Flag::Stateless);
        readFields(bytes, windows, store, result);
        result.encoding = TextEncoding::Windows1252;
    }
    return result;
}

SaveResult WritePlayers(QIODevice &device, const PlayerStore &store, TextEncoding encoding)
{
    SaveResult result;
    result.encoding = encoding;
    const QByteArray bytes = encode(store, result.encoding);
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
    // full disk leaves the old list whole. Never written in place, not even
    // where the folder takes no new file: the save fails there instead.
    // Unbuffered, so that every failed write shows at once instead of being
    // lost in a buffer at commit().
    QSaveFile file(DataFilePath());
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
