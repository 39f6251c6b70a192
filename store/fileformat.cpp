// SPDX-License-Identifier: MIT
// The data file's format: fields, line ends and the text encodings, on bytes
// in memory.
#include "fileformat.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <utility>

// A file's text, read on from block to block.
class BlockReader
{
public:
    virtual ~BlockReader() = default;
    virtual void add(QByteArrayView bytes) = 0;
    virtual ReadResult finish() = 0;
    virtual void abandon() = 0;
};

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
// separate fields alike; an empty line separates nothing. Text that follows
// a comma begins with a field, even an empty one before a line end.
template<typename Units>
class FieldReader
{
public:
    using TextUnits = Units;

    explicit FieldReader(QByteArrayView text, bool afterComma = false)
        : pos(text.data()), end(text.data() + text.size())
    {
        if (!afterComma)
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
    FileFormat format(bool mark, bool refused) const
    {
        const bool windows = sawWindows1252 && !sawUtf8 && !refused;
        return {windows ? TextEncoding::Windows1252 : TextEncoding::Utf8, mark};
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
    static FileFormat format(bool mark, bool) { return {TextEncoding::Utf8, mark}; }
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

    // Bytes that are no UTF-16 are not written back as UTF-16.
    FileFormat format(bool, bool) const
    {
        if (!allValid)
            return {};
        return {Order == QSysInfo::BigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE, true};
    }

private:
    // A U+FEFF after the mark is text: the first name begins with it.
    QStringDecoder decoder {
        Order == QSysInfo::BigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    bool allValid = true;
};

// Fills the store from the fields, up to its capacity, and counts what does
// not fit; only the values kept are decoded. The fields may come in several
// runs, and a player's fields may run across from one to the next.
template<typename Fields>
class StoreFiller
{
public:
    StoreFiller(Fields &fields, PlayerStore &store, ReadResult &result)
        : fields(fields), store(store), result(result)
    {
    }

    template<typename FieldOf>
    void take(const FieldOf &field)
    {
        switch (expected) {
        case Expected::Name:
            kept = n < PlayerStore::MaxPlayers;
            aliases = 0;
            keep(kept ? &store.PlayerName[n] : nullptr, field);
            expected = Expected::Alias;
            break;
        case Expected::Alias:
            if (Fields::Reader::isEndOfAliases(field)) {
                expected = Expected::Email;
            } else if (kept && aliases < PlayerStore::MaxAliases) {
                keep(&store.PlayerAlias[n][aliases++], field);
            } else {
                if (kept)
                    ++result.aliasesLeftOut;
                keep(nullptr, field);
            }
            break;
        case Expected::Email:
            keep(kept ? &store.PlayerEmail[n] : nullptr, field);
            endPlayer();
            break;
        }
    }

    // After the last field. Gives false, with the store at its start values,
    // for a value too long to be shown whole or for fields that are not all
    // valid text.
    bool finish()
    {
        // A player cut off before the e-mail keeps what was read, with no
        // e-mail.
        if (expected != Expected::Name)
            endPlayer();
        store.RecordCount = n;
        if (!tooLong && fields.valid())
            return true;
        discard();
        return false;
    }

    // Puts the store back at its start values.
    void discard()
    {
        for (int p = 0; p < n; ++p) {
            store.PlayerName[p].clear();
            store.PlayerEmail[p].clear();
            std::fill(store.PlayerAlias[p].begin(), store.PlayerAlias[p].end(), QString());
            store.AliasCount[p] = 0;
        }
        n = 0;
        store.RecordCount = 0;
    }

private:
    template<typename FieldOf>
    void keep(QString *value, const FieldOf &field)
    {
        // After a value too long the fields are still read, for a fault
        // that weighs more, but no longer kept.
        if (!value || tooLong) {
            fields.skip(field);
            return;
        }
        *value = fields.decode(field);
        tooLong = value->size() > MaxValueLength;
    }

    void endPlayer()
    {
        if (kept) {
            store.AliasCount[n] = std::int16_t(aliases);
            ++n;
        } else {
            ++result.playersLeftOut;
        }
        expected = Expected::Name;
    }

    enum class Expected { Name, Alias, Email };
    Fields &fields;
    PlayerStore &store;
    ReadResult &result;
    Expected expected = Expected::Name;
    int n = 0;
    bool kept = false;
    int aliases = 0;
    bool tooLong = false;
};

const QString NotUtf16 = QStringLiteral("it begins as UTF-16 text but is not valid UTF-16");

ReadResult refusal(const QString &why)
{
    ReadResult result;
    result.refused = true;
    result.error = why;
    return result;
}

// What the reader made of the fields, once all were read.
template<typename Fields>
ReadResult outcome(bool read, const Fields &fields, ReadResult result, bool mark)
{
    if (!read) {
        result = refusal(fields.valid() ? QStringLiteral("a value in it is longer than %L1 "
                                                         "characters, the most an entry box can "
                                                         "hold")
                                              .arg(MaxValueLength)
                                        : NotUtf16);
    }
    result.format = fields.format(mark, result.refused);
    return result;
}

template<typename Fields>
ReadResult readText(QByteArrayView text, bool mark, PlayerStore &store)
{
    Fields fields;
    ReadResult result;
    StoreFiller<Fields> filler(fields, store, result);
    for (typename Fields::Reader reader(text); !reader.atEnd();)
        filler.take(reader.next());
    return outcome(filler.finish(), fields, result, mark);
}

template<QSysInfo::Endian Order>
ReadResult readUtf16(QByteArrayView bytes, PlayerStore &store)
{
    const QByteArrayView text = bytes.sliced(2);
    if (text.size() % 2 != 0)
        return refusal(NotUtf16);
    return readText<Utf16Fields<Order>>(text, true, store);
}

// The whole file in memory.
ReadResult readWhole(QByteArrayView bytes, PlayerStore &store)
{
    if (bytes.startsWith(Utf16LEBom))
        return readUtf16<QSysInfo::LittleEndian>(bytes, store);
    if (bytes.startsWith(Utf16BEBom))
        return readUtf16<QSysInfo::BigEndian>(bytes, store);
    const bool bom = bytes.startsWith(Utf8Bom);
    const QByteArrayView text = bom ? bytes.sliced(Utf8Bom.size()) : bytes;
    if (text.isValidUtf8())
        return readText<Utf8Fields>(text, bom, store);
    return readText<ByteFields>(text, bom, store);
}

// A file's text after its mark, read a block at a time: each block up to its
// last separator, the rest carried on to the next one. An 8-bit file is read
// field by field, as one that is not valid UTF-8 throughout is read whole;
// for one that is, that gives the same values and the same format.
template<typename Fields>
class BlockFields final : public BlockReader
{
    using Reader = typename Fields::Reader;
    using Units = typename Reader::TextUnits;

public:
    BlockFields(PlayerStore &store, bool mark) : mark(mark), filler(fields, store, result) { }

    void add(QByteArrayView bytes) override
    {
        // The carried part ends in half a UTF-16 unit: the block's first
        // byte completes it, and the block's units start after that.
        if (const qsizetype half = carry.size() % Units::Size) {
            const qsizetype rest = qMin(Units::Size - half, bytes.size());
            carry.append(bytes.first(rest));
            bytes = bytes.sliced(rest);
        }
        if (!carry.isEmpty()) {
            const qsizetype first = afterFirstSeparator(bytes);
            if (first < 0) {
                carry.append(bytes);
                return;
            }
            carry.append(bytes.first(first));
            read(carry);
            carry.clear();
            bytes = bytes.sliced(first);
        }
        const qsizetype last = afterLastSeparator(bytes);
        read(bytes.first(last));
        carry = bytes.sliced(last).toByteArray();
    }

    ReadResult finish() override
    {
        if (carry.size() % Units::Size != 0) {
            abandon();
            return refusal(NotUtf16);
        }
        // The last value runs to the end of the file.
        read(carry);
        return outcome(filler.finish(), fields, result, mark);
    }

    void abandon() override
    {
        filler.finish();
        filler.discard();
    }

private:
    static bool isSeparator(const char *unit) { return DataFormat::isSeparator(Units::at(unit)); }

    // Where the text after the first separator begins; -1 without one.
    static qsizetype afterFirstSeparator(QByteArrayView bytes)
    {
        const qsizetype whole = bytes.size() - bytes.size() % Units::Size;
        for (qsizetype at = 0; at < whole; at += Units::Size) {
            if (isSeparator(bytes.data() + at))
                return at + Units::Size;
        }
        return -1;
    }

    // Where the text after the last separator begins; 0 without one.
    static qsizetype afterLastSeparator(QByteArrayView bytes)
    {
        for (qsizetype at = bytes.size() - bytes.size() % Units::Size; at > 0; at -= Units::Size) {
            if (isSeparator(bytes.data() + at - Units::Size))
                return at;
        }
        return 0;
    }

    // Fields of text that ends in a separator, or at the end of the file.
    void read(QByteArrayView text)
    {
        if (text.isEmpty())
            return;
        for (Reader reader(text, afterComma); !reader.atEnd();)
            filler.take(reader.next());
        afterComma =
            Units::at(text.data() + text.size() - Units::Size) == DataFormat::FieldSeparator;
    }

    const bool mark;
    Fields fields;
    ReadResult result;
    StoreFiller<Fields> filler;
    QByteArray carry; // the bytes after the last separator read
    bool afterComma = false;
};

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

PlayerReader::PlayerReader(PlayerStore &store, qsizetype blockSize)
    : store(store), blockSize(qMax<qsizetype>(blockSize, 1))
{
}

PlayerReader::~PlayerReader() = default;

void PlayerReader::add(QByteArrayView bytes)
{
    if (blocks) {
        blocks->add(bytes);
        return;
    }
    start.append(bytes);
    // The start of the file tells how it is read on: the longest mark is
    // three bytes.
    if (start.size() <= blockSize || start.size() < Utf8Bom.size())
        return;
    const QByteArray text = std::exchange(start, QByteArray());
    qsizetype mark = Utf16LEBom.size();
    if (text.startsWith(Utf16LEBom)) {
        blocks = std::make_unique<BlockFields<Utf16Fields<QSysInfo::LittleEndian>>>(store, true);
    } else if (text.startsWith(Utf16BEBom)) {
        blocks = std::make_unique<BlockFields<Utf16Fields<QSysInfo::BigEndian>>>(store, true);
    } else {
        const bool bom = text.startsWith(Utf8Bom);
        mark = bom ? Utf8Bom.size() : 0;
        blocks = std::make_unique<BlockFields<ByteFields>>(store, bom);
    }
    blocks->add(QByteArrayView(text).sliced(mark));
}

ReadResult PlayerReader::finish()
{
    return blocks ? blocks->finish() : readWhole(start, store);
}

void PlayerReader::abandon()
{
    if (blocks)
        blocks->abandon();
    start.clear();
}

ReadResult readPlayers(QByteArrayView bytes, PlayerStore &store, qsizetype blockSize)
{
    blockSize = qMax<qsizetype>(blockSize, 1);
    if (bytes.size() <= blockSize)
        return readWhole(bytes, store);
    PlayerReader reader(store, blockSize);
    for (qsizetype at = 0; at < bytes.size(); at += blockSize)
        reader.add(bytes.sliced(at, qMin(blockSize, bytes.size() - at)));
    return reader.finish();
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
