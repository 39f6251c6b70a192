// SPDX-License-Identifier: MIT
// The data file's format: fields, line ends and the text encodings, on bytes
// in memory.
#include "fileformat.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const char *const Windows1252 = "windows-1252";
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEBom("\xFF\xFE");
constexpr QByteArrayView Utf16BEBom("\xFE\xFF");

char16_t unit(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t unit(QChar c)
{
    return c.unicode();
}

bool isLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// Follows the sequence of fields of 8-bit or UTF-16 text, where a comma and
// a line end separate fields alike; an empty line separates nothing.
template<typename View>
class FieldReader
{
public:
    explicit FieldReader(View text) : pos(text.begin()), end(text.end()) { skipLineEnds(); }

    bool atEnd() const { return pos == end; }

    View next()
    {
        const auto start = pos;
        pos = std::find_if(pos, end, [](auto c) { return DataFormat::isSeparator(unit(c)); });
        const View field(start, pos);
        if (pos != end) {
            if (unit(*pos) == DataFormat::FieldSeparator)
                ++pos;
            else
                skipLineEnds();
        }
        return field;
    }

private:
    void skipLineEnds()
    {
        while (pos != end && isLineEnd(unit(*pos)))
            ++pos;
    }

    decltype(View().begin()) pos;
    decltype(View().end()) end;
};

// The fields of an 8-bit file, each read as UTF-8 when it is valid UTF-8 and
// as Windows-1252 otherwise; notes which of the two it has met.
class ByteFields
{
public:
    QString decode(QByteArrayView field)
    {
        if (field.isValidUtf8()) {
            QString text = utf8.decode(field);
            // Plain ASCII is the same in both.
            sawUtf8 = sawUtf8 || text.size() != field.size();
            return text;
        }
        sawWindows1252 = true;
        return windows.decode(field);
    }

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

// The fields of a UTF-16 file, already text.
struct TextFields
{
    static QString decode(QStringView field) { return field.toString(); }
};

bool isEndOfAliases(QByteArrayView field)
{
    return field == QByteArrayView(DataFormat::EndOfAliases);
}

bool isEndOfAliases(QStringView field)
{
    return field == QLatin1StringView(DataFormat::EndOfAliases);
}

// Fills the store from the fields, up to its capacity, and counts what does
// not fit; only the values kept are decoded. A value too long to be shown
// whole leaves the store at its start values and gives false.
template<typename View, typename Fields>
bool readFields(View text, Fields &fields, PlayerStore &store, ReadResult &result)
{
    const auto refuse = [&store](int players) {
        for (int p = 0; p <= players && p < PlayerStore::MaxPlayers; ++p) {
            store.PlayerName[p].clear();
            store.PlayerEmail[p].clear();
            std::fill(store.PlayerAlias[p].begin(), store.PlayerAlias[p].end(), QString());
            store.AliasCount[p] = 0;
        }
        store.RecordCount = 0;
        return false;
    };
    const auto keep = [&fields](QString &value, View field) {
        value = fields.decode(field);
        return value.size() <= MaxValueLength;
    };
    FieldReader<View> reader(text);
    int n = 0;
    while (!reader.atEnd()) {
        const bool kept = n < PlayerStore::MaxPlayers;
        const View name = reader.next();
        if (kept && !keep(store.PlayerName[n], name))
            return refuse(n);
        int aliases = 0;
        while (!reader.atEnd()) {
            const View field = reader.next();
            if (isEndOfAliases(field))
                break;
            if (!kept)
                continue;
            if (aliases < PlayerStore::MaxAliases) {
                if (!keep(store.PlayerAlias[n][aliases++], field))
                    return refuse(n);
            } else {
                ++result.aliasesLeftOut;
            }
        }
        // A player cut off before the e-mail keeps what was read, with no
        // e-mail.
        if (!reader.atEnd()) {
            const View email = reader.next();
            if (kept && !keep(store.PlayerEmail[n], email))
                return refuse(n);
        }
        if (kept) {
            store.AliasCount[n] = std::int16_t(aliases);
            ++n;
        } else {
            ++result.playersLeftOut;
        }
    }
    store.RecordCount = n;
    return true;
}

template<typename View, typename Fields>
ReadResult readText(View text, Fields &fields, PlayerStore &store)
{
    ReadResult result;
    if (!readFields(text, fields, store, result)) {
        result.refused = true;
        result.error = QStringLiteral("a value in it is longer than %L1 characters, "
                                      "the most an entry box can hold")
                           .arg(MaxValueLength);
    }
    return result;
}

QStringConverter::Encoding utf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16BE ? QStringConverter::Utf16BE
                                             : QStringConverter::Utf16LE;
}

ReadResult readUtf16(QByteArrayView bytes, TextEncoding encoding, PlayerStore &store)
{
    // A U+FEFF after the mark is text: the first name begins with it.
    QStringDecoder decoder(
        utf16(encoding), QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes.sliced(2));
    if (bytes.size() % 2 != 0 || decoder.hasError() || !text.isValidUtf16()) {
        ReadResult refused;
        refused.refused = true;
        refused.error = QStringLiteral("it begins as UTF-16 text but is not valid UTF-16");
        return refused;
    }
    TextFields fields;
    ReadResult result = readText(QStringView(text), fields, store);
    result.format = {encoding, true};
    return result;
}

// One line per player, name,alias,...,DONE,email and CR LF, encoded value by
// value straight into one buffer.
QByteArray encodeStore(const PlayerStore &store, QStringEncoder &encoder)
{
    const int players = qBound(0, store.RecordCount, PlayerStore::MaxPlayers);
    const QChar separator = QLatin1Char(DataFormat::FieldSeparator);
    const QString marker = separator + QLatin1StringView(DataFormat::EndOfAliases) + separator;
    const QString lineEnd = QLatin1StringView(DataFormat::LineEnd);

    qsizetype space = 0;
    for (int p = 0; p < players; ++p) {
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        qsizetype length = store.PlayerName[p].size() + marker.size() + store.PlayerEmail[p].size()
            + lineEnd.size();
        for (int s = 0; s < aliases; ++s)
            length += 1 + store.PlayerAlias[p][s].size();
        space += encoder.requiredSpace(length);
    }

    QByteArray bytes(space, Qt::Uninitialized);
    char *out = bytes.data();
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
    for (FieldReader<QByteArrayView> reader(bytes); !reader.atEnd();) {
        const QByteArrayView field = reader.next();
        if (field.isValidUtf8()
            && std::any_of(field.begin(), field.end(), [](char c) { return unit(c) >= 0x80; }))
            return false;
    }
    return true;
}

} // namespace

ReadResult readPlayers(QByteArrayView bytes, PlayerStore &store)
{
    if (bytes.startsWith(Utf16LEBom))
        return readUtf16(bytes, TextEncoding::Utf16LE, store);
    if (bytes.startsWith(Utf16BEBom))
        return readUtf16(bytes, TextEncoding::Utf16BE, store);
    const bool bom = bytes.startsWith(Utf8Bom);
    ByteFields fields;
    ReadResult result = readText(bom ? bytes.sliced(Utf8Bom.size()) : bytes, fields, store);
    result.format = {result.refused ? TextEncoding::Utf8 : fields.encoding(), bom};
    return result;
}

QByteArray writePlayers(const PlayerStore &store, FileFormat &format)
{
    if (format.encoding == TextEncoding::Utf16LE || format.encoding == TextEncoding::Utf16BE) {
        // Every value came from text, so it has a UTF-16 form.
        QStringEncoder encoder(utf16(format.encoding), QStringEncoder::Flag::Stateless);
        const QByteArrayView bom =
            format.encoding == TextEncoding::Utf16LE ? Utf16LEBom : Utf16BEBom;
        return bom.toByteArray() + encodeStore(store, encoder);
    }

    QByteArray bytes;
    if (format.encoding == TextEncoding::Windows1252) {
        QStringEncoder windows(Windows1252, QStringEncoder::Flag::Stateless);
        bytes = encodeStore(store, windows);
        // A value outside the code page, or one whose bytes would load as
        // other text, makes the whole file UTF-8: no character is replaced.
        // So does a first name whose bytes would load as a byte-order mark.
        if (windows.hasError() || !readsBackAsWindows1252(bytes)
            || (!format.byteOrderMark
                && (bytes.startsWith(Utf8Bom) || bytes.startsWith(Utf16LEBom)
                    || bytes.startsWith(Utf16BEBom))))
            format.encoding = TextEncoding::Utf8;
    }
    if (format.encoding == TextEncoding::Utf8) {
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        bytes = encodeStore(store, utf8);
    }
    // A first name that begins with U+FEFF keeps it only behind a mark.
    format.byteOrderMark = format.byteOrderMark || bytes.startsWith(Utf8Bom);
    if (format.byteOrderMark)
        bytes.prepend(Utf8Bom.data(), Utf8Bom.size());
    return bytes;
}
