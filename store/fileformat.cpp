// SPDX-License-Identifier: MIT
// The data file's format: fields, line ends and the text encodings, on bytes
// in memory.
#include "fileformat.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>

namespace {

const char *const Windows1252 = "windows-1252";
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEBom("\xFF\xFE");
constexpr QByteArrayView Utf16BEBom("\xFE\xFF");

// The code units of a file's text where they lie in its bytes: one byte each
// in an 8-bit file, two in the file's byte order in a UTF-16 file.
struct Bytes
{
    static constexpr qsizetype Size = 1;
    static char16_t at(const char *p) { return static_cast<unsigned char>(*p); }
};

template<QSysInfo::Endian Order>
struct Utf16Units
{
    static constexpr qsizetype Size = 2;
    static char16_t at(const char *p)
    {
        return Order == QSysInfo::BigEndian ? qFromBigEndian<quint16>(p)
                                            : qFromLittleEndian<quint16>(p);
    }
    // A surrogate is valid only in a pair.
    static bool isPlain(char16_t c) { return !QChar::isSurrogate(c); }
};

struct Field
{
    QByteArrayView bytes;
    bool plain = true; // in UTF-16: no surrogate in it, which must be checked
};

bool isLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// Follows the sequence of fields of the text, where a comma and a line end
// separate fields alike; an empty line separates nothing.
template<typename Units>
class FieldReader
{
public:
    explicit FieldReader(QByteArrayView text) : pos(text.data()), end(text.data() + text.size())
    {
        skipLineEnds();
    }

    bool atEnd() const { return pos == end; }

    Field next()
    {
        const char *const start = pos;
        bool plain = true;
        if constexpr (Units::Size == 1) {
            pos = nextSeparator();
        } else {
            for (; pos != end && !DataFormat::isSeparator(Units::at(pos)); pos += Units::Size)
                plain = plain && Units::isPlain(Units::at(pos));
        }
        const Field field {QByteArrayView(start, pos), plain};
        if (pos != end) {
            if (Units::at(pos) == DataFormat::FieldSeparator)
                pos += Units::Size;
            else
                skipLineEnds();
        }
        return field;
    }

    static bool isEndOfAliases(const Field &field)
    {
        const QLatin1StringView marker(DataFormat::EndOfAliases);
        if (field.bytes.size() != marker.size() * Units::Size)
            return false;
        for (qsizetype i = 0; i < marker.size(); ++i) {
            if (Units::at(field.bytes.data() + i * Units::Size) != marker[i].unicode())
                return false;
        }
        return true;
    }

private:
    void skipLineEnds()
    {
        while (pos != end && isLineEnd(Units::at(pos)))
            pos += Units::Size;
    }

    // Each kind of separator is found by Qt's search of the bytes, far
    // quicker on long values than a look at every byte, and the next one of
    // each kind is kept until the reader passes it.
    const char *nextSeparator()
    {
        const auto next = [this](const char *&found, char separator) {
            if (!found || found < pos) {
                const qsizetype at = QByteArrayView(pos, end).indexOf(separator);
                found = at < 0 ? end : pos + at;
            }
            return found;
        };
        return std::min({next(comma, DataFormat::FieldSeparator), next(carriageReturn, '\r'),
                         next(lineFeed, '\n')});
    }

    const char *pos;
    const char *const end;
    const char *comma = nullptr;
    const char *carriageReturn = nullptr;
    const char *lineFeed = nullptr;
};

// The fields of an 8-bit file, each read as UTF-8 when it is valid UTF-8 and
// as Windows-1252 otherwise; notes which of the two it has met.
class ByteFields
{
public:
    using Reader = FieldReader<Bytes>;

    QString decode(const Field &field)
    {
        if (field.bytes.isValidUtf8()) {
            // Qt's quicker path takes a U+FEFF at the start for a mark, but
            // here it is text.
            QString text = field.bytes.startsWith(Utf8Bom) ? utf8.decode(field.bytes)
                                                           : QString::fromUtf8(field.bytes);
            // Plain ASCII is the same in both.
            sawUtf8 = sawUtf8 || text.size() != field.bytes.size();
            return fitted(std::move(text));
        }
        sawWindows1252 = true;
        return fitted(windows.decode(field.bytes));
    }

    // Qt's decoders leave room for the longest text the bytes could make,
    // up to twice the text's size; the store keeps only the text.
    static QString fitted(QString text)
    {
        text.squeeze();
        return text;
    }

    // Only the values kept decide the encoding.
    static void skip(const Field &) { }
    static bool valid() { return true; }

    // A file that mixes the two is written back as UTF-8.
    TextEncoding encoding() const
    {
        return sawWindows1252 && !sawUtf8 ? TextEncoding::Windows1252 : TextEncoding::Utf8;
    }

private:
    // A U+FEFF at the start of a value is text, not a byte-order mark.
    QStringDecoder utf8 {QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    QStringDecoder windows {Windows1252, QStringDecoder::Flag::Stateless};
    bool sawUtf8 = false;
    bool sawWindows1252 = false;
};

// The fields of a file that is UTF-8 throughout, as most are: decoded by Qt
// a line at a time into one text and cut from it. One decoder call for each
// line rather than for each of its fields loads a list of short values in
// about half the time.
class Utf8Lines
{
public:
    explicit Utf8Lines(QByteArrayView text) : bytes(text) { skipLineEnds(); }

    bool atEnd() const
    {
        // A comma at the very end of the file separates nothing.
        const bool lineRead = at > line.size() || (at == line.size() && !lineEnded);
        return lineRead && pos == bytes.size();
    }

    QStringView next()
    {
        if (at > line.size())
            readLine();
        const qsizetype comma =
            QStringView(line).indexOf(QLatin1Char(DataFormat::FieldSeparator), at);
        const qsizetype stop = comma < 0 ? line.size() : comma;
        const QStringView field = QStringView(line).sliced(at, stop - at);
        at = stop + 1;
        return field;
    }

    static bool isEndOfAliases(QStringView field)
    {
        return field == QLatin1StringView(DataFormat::EndOfAliases);
    }

private:
    void readLine()
    {
        // The next line end of each kind is kept until the reader passes it.
        const auto next = [this](qsizetype &found, char lineEnd) {
            if (found < pos) {
                found = bytes.indexOf(lineEnd, pos);
                if (found < 0)
                    found = bytes.size();
            }
            return found;
        };
        const qsizetype length = std::min(next(carriageReturn, '\r'), next(lineFeed, '\n')) - pos;
        // Qt's quicker path takes a U+FEFF at the start for a mark, but here
        // it is text.
        const QByteArrayView text = bytes.sliced(pos, length);
        line = text.startsWith(Utf8Bom) ? decoder.decode(text) : QString::fromUtf8(text);
        pos += length;
        lineEnded = pos != bytes.size();
        at = 0;
        skipLineEnds();
    }

    void skipLineEnds()
    {
        while (pos != bytes.size() && isLineEnd(static_cast<unsigned char>(bytes[pos])))
            ++pos;
    }

    const QByteArrayView bytes;
    qsizetype pos = 0;
    QString line;     // the line being read, decoded
    qsizetype at = 1; // where its next field starts; past its end when it is read
    bool lineEnded = false;
    qsizetype carriageReturn = -1;
    qsizetype lineFeed = -1;
    QStringDecoder decoder {QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless
                                | QStringDecoder::Flag::ConvertInitialBom};
};

struct Utf8Fields
{
    using Reader = Utf8Lines;
    static QString decode(QStringView field) { return field.toString(); }
    static void skip(QStringView) { }
    static bool valid() { return true; }
};

// The fields of a UTF-16 file, each decoded straight from its bytes; every
// field, kept or not, must be valid UTF-16.
template<QSysInfo::Endian Order>
class Utf16Fields
{
public:
    using Reader = FieldReader<Utf16Units<Order>>;

    QString decode(const Field &field)
    {
        QString text = decoder.decode(field.bytes);
        allValid = allValid && (field.plain || QStringView(text).isValidUtf16());
        return text;
    }

    void skip(const Field &field)
    {
        if (!field.plain)
            decode(field);
    }

    bool valid() const { return allValid; }

private:
    // A U+FEFF after the mark is text: the first name begins with it.
    QStringDecoder decoder {
        Order == QSysInfo::BigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    bool allValid = true;
};

// Fills the store from the fields, up to its capacity, and counts what does
// not fit; only the values kept are decoded. Gives false, with the store at
// its start values, for a value too long to be shown whole or for fields
// that are not all valid text.
template<typename Fields>
bool readFields(QByteArrayView text, Fields &fields, PlayerStore &store, ReadResult &result)
{
    using Reader = typename Fields::Reader;
    // After a value too long the fields are still read, for a fault that
    // weighs more, but no longer kept.
    bool tooLong = false;
    const auto keep = [&fields, &tooLong](QString *value, const auto &field) {
        if (!value || tooLong) {
            fields.skip(field);
            return;
        }
        *value = fields.decode(field);
        tooLong = value->size() > MaxValueLength;
    };
    Reader reader(text);
    int n = 0;
    while (!reader.atEnd()) {
        const bool kept = n < PlayerStore::MaxPlayers;
        keep(kept ? &store.PlayerName[n] : nullptr, reader.next());
        int aliases = 0;
        while (!reader.atEnd()) {
            const auto field = reader.next();
            if (Reader::isEndOfAliases(field))
                break;
            QString *slot = nullptr;
            if (kept && aliases < PlayerStore::MaxAliases)
                slot = &store.PlayerAlias[n][aliases++];
            else if (kept)
                ++result.aliasesLeftOut;
            keep(slot, field);
        }
        // A player cut off before the e-mail keeps what was read, with no
        // e-mail.
        if (!reader.atEnd())
            keep(kept ? &store.PlayerEmail[n] : nullptr, reader.next());
        if (kept) {
            store.AliasCount[n] = std::int16_t(aliases);
            ++n;
        } else {
            ++result.playersLeftOut;
        }
    }
    store.RecordCount = n;
    if (!tooLong && fields.valid())
        return true;
    for (int p = 0; p < n; ++p) {
        store.PlayerName[p].clear();
        store.PlayerEmail[p].clear();
        std::fill(store.PlayerAlias[p].begin(), store.PlayerAlias[p].end(), QString());
        store.AliasCount[p] = 0;
    }
    store.RecordCount = 0;
    return false;
}

const QString NotUtf16 = QStringLiteral("it begins as UTF-16 text but is not valid UTF-16");

ReadResult refusal(const QString &why)
{
    ReadResult result;
    result.refused = true;
    result.error = why;
    return result;
}

template<typename Fields>
ReadResult readText(QByteArrayView text, Fields &fields, PlayerStore &store)
{
    ReadResult result;
    if (readFields(text, fields, store, result))
        return result;
    if (!fields.valid())
        return refusal(NotUtf16);
    return refusal(QStringLiteral("a value in it is longer than %L1 characters, "
                                  "the most an entry box can hold")
                       .arg(MaxValueLength));
}

template<QSysInfo::Endian Order>
ReadResult readUtf16(QByteArrayView bytes, TextEncoding encoding, PlayerStore &store)
{
    const QByteArrayView text = bytes.sliced(2);
    if (text.size() % 2 != 0)
        return refusal(NotUtf16);
    Utf16Fields<Order> fields;
    ReadResult result = readText(text, fields, store);
    // Bytes that are no UTF-16 are not written back as UTF-16.
    if (fields.valid())
        result.format = {encoding, true};
    return result;
}

// The mark, then one line per player, name,alias,...,DONE,email and CR LF,
// encoded value by value straight into one buffer.
QByteArray encodeStore(const PlayerStore &store, QStringEncoder &encoder, QByteArrayView mark)
{
    const int players = qBound(0, store.RecordCount, PlayerStore::MaxPlayers);
    const QChar separator = QLatin1Char(DataFormat::FieldSeparator);
    const QString marker = separator + QLatin1StringView(DataFormat::EndOfAliases) + separator;
    const QString lineEnd = QLatin1StringView(DataFormat::LineEnd);

    qsizetype space = mark.size();
    for (int p = 0; p < players; ++p) {
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        qsizetype length = store.PlayerName[p].size() + marker.size() + store.PlayerEmail[p].size()
            + lineEnd.size();
        for (int s = 0; s < aliases; ++s)
            length += 1 + store.PlayerAlias[p][s].size();
        space += encoder.requiredSpace(length);
    }

    QByteArray bytes(space, Qt::Uninitialized);
    char *out = std::copy(mark.begin(), mark.end(), bytes.data());
    for (int p = 0; p < players; ++p) {
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        out = encoder.appendToBuffer(out, store.PlayerName[p]);
        for (int s = 0; s < aliases; ++s) {
            out = encoder.appendToBuffer(out, QStringView(&separator, 1));
            out = encoder.appendToBuffer(out, store.PlayerAlias[p][s]);
        }
        out = encoder.appendToBuffer(out, marker);
        out = encoder.appendToBuffer(out, store.PlayerEmail[p]);
        out = encoder.appendToBuffer(out, lineEnd);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// Whether a Windows-1252 file would read back as the same text: no field
// that is not plain ASCII may also be valid UTF-8.
bool readsBackAsWindows1252(QByteArrayView bytes)
{
    for (FieldReader<Bytes> reader(bytes); !reader.atEnd();) {
        const Field field = reader.next();
        if (field.bytes.isValidUtf8()
            && std::any_of(field.bytes.begin(), field.bytes.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return false;
    }
    return true;
}

} // namespace

ReadResult readPlayers(QByteArrayView bytes, PlayerStore &store)
{
    if (bytes.startsWith(Utf16LEBom))
        return readUtf16<QSysInfo::LittleEndian>(bytes, TextEncoding::Utf16LE, store);
    if (bytes.startsWith(Utf16BEBom))
        return readUtf16<QSysInfo::BigEndian>(bytes, TextEncoding::Utf16BE, store);
    const bool bom = bytes.startsWith(Utf8Bom);
    const QByteArrayView text = bom ? bytes.sliced(Utf8Bom.size()) : bytes;
    ReadResult result;
    if (text.isValidUtf8()) {
        Utf8Fields fields;
        result = readText(text, fields, store);
        result.format = {TextEncoding::Utf8, bom};
    } else {
        ByteFields fields;
        result = readText(text, fields, store);
        result.format = {result.refused ? TextEncoding::Utf8 : fields.encoding(), bom};
    }
    return result;
}

QByteArray writePlayers(const PlayerStore &store, FileFormat &format)
{
    if (format.encoding == TextEncoding::Utf16LE || format.encoding == TextEncoding::Utf16BE) {
        // Every value came from text, so it has a UTF-16 form.
        const bool little = format.encoding == TextEncoding::Utf16LE;
        QStringEncoder encoder(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                               QStringEncoder::Flag::Stateless);
        return encodeStore(store, encoder, little ? Utf16LEBom : Utf16BEBom);
    }

    if (format.encoding == TextEncoding::Windows1252) {
        const QByteArrayView mark = format.byteOrderMark ? Utf8Bom : QByteArrayView();
        QStringEncoder windows(Windows1252, QStringEncoder::Flag::Stateless);
        const QByteArray bytes = encodeStore(store, windows, mark);
        // A value outside the code page, or one whose bytes would load as
        // other text, makes the whole file UTF-8: no character is replaced.
        // So does a first name whose bytes would load as a byte-order mark.
        const QByteArrayView text = QByteArrayView(bytes).sliced(mark.size());
        if (!windows.hasError() && readsBackAsWindows1252(text)
            && (format.byteOrderMark
                || !(text.startsWith(Utf8Bom) || text.startsWith(Utf16LEBom)
                     || text.startsWith(Utf16BEBom))))
            return bytes;
        format.encoding = TextEncoding::Utf8;
    }
    // A first name that begins with U+FEFF keeps it only behind a mark.
    format.byteOrderMark = format.byteOrderMark
        || (store.RecordCount > 0 && store.PlayerName[0].startsWith(QChar(0xFEFF)));
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encodeStore(store, utf8, format.byteOrderMark ? Utf8Bom : QByteArrayView());
}
