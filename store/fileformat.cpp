// SPDX-License-Identifier: MIT
// The data file's format: fields, line ends and the text encodings, on bytes
// in memory.
#include "fileformat.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>

namespace {

const char *const Windows1252 = "windows-1252";
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEBom("\xFF\xFE");
constexpr QByteArrayView Utf16BEBom("\xFE\xFF");
constexpr qsizetype DecodedSlice = 64 * 1024;

// Cuts text that comes in pieces into its fields: a comma and a line end
// separate fields alike, and an empty line separates nothing. Text that
// follows a comma begins with a field, even an empty one before a line end,
// but a comma at the very end of the file separates nothing. A field that
// runs on past the end of a piece is kept until the rest of it comes, so
// where the pieces are cut makes no difference.
template<typename View, typename Text>
class FieldSplitter
{
public:
    template<typename Take>
    void add(View text, Take take)
    {
        found.fill(-1);
        for (qsizetype from = 0;;) {
            const qsizetype at = nextSeparator(text, from);
            if (at == text.size()) {
                carry.append(text.sliced(from));
                return;
            }
            const View field = text.sliced(from, at - from);
            const bool comma = at == found[0];
            if (!carry.isEmpty()) {
                carry.append(field);
                take(View(carry));
                // Emptied, not freed: freed at every piece's end, it left
                // holes in the heap that raised the peak memory of a load.
                carry.truncate(0);
            } else if (comma || afterComma || !field.isEmpty()) {
                take(field);
            }
            afterComma = comma;
            from = at + 1;
        }
    }

    // After the last piece: the last field runs to the end of the file.
    template<typename Take>
    void finish(Take take)
    {
        if (!carry.isEmpty())
            take(View(carry));
        carry.clear();
    }

private:
    // Each kind of separator is found by Qt's search of the text, far
    // quicker on long values than a look at every unit, and the next one of
    // each kind is kept until the splitter passes it.
    qsizetype nextSeparator(View text, qsizetype from)
    {
        using Unit = typename View::storage_type;
        static constexpr Unit Separators[] = {DataFormat::FieldSeparator, '\r', '\n'};
        qsizetype next = text.size();
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i] < from) {
                found[i] = text.indexOf(Separators[i], from);
                if (found[i] < 0)
                    found[i] = text.size();
            }
            next = std::min(next, found[i]);
        }
        return next;
    }

    Text carry; // the start of a field that runs on into the next piece
    bool afterComma = false;
    std::array<qsizetype, 3> found {}; // in the piece: the next comma, CR and LF
};

using ByteFields = FieldSplitter<QByteArrayView, QByteArray>;
using TextFields = FieldSplitter<QStringView, QString>;

// Puts the fields in the store's slots in the order of the file, up to its
// capacity, and counts what does not fit.
class StoreFiller
{
public:
    explicit StoreFiller(PlayerStore &store) : store(store) { }

    // The slot for the next field: none for one left out, nor for the field
    // that ends the aliases.
    QString *slotFor(bool endOfAliases)
    {
        switch (expected) {
        case Expected::Name:
            kept = n < PlayerStore::MaxPlayers;
            aliases = 0;
            expected = Expected::Alias;
            return kept ? &store.PlayerName[n] : nullptr;
        case Expected::Alias:
            if (endOfAliases) {
                expected = Expected::Email;
                return nullptr;
            }
            if (kept && aliases < PlayerStore::MaxAliases)
                return &store.PlayerAlias[n][aliases++];
            if (kept)
                ++aliasesLeftOut;
            return nullptr;
        case Expected::Email:
            break;
        }
        QString *const email = kept ? &store.PlayerEmail[n] : nullptr;
        endPlayer();
        return email;
    }

    // After the last field. A player cut off before the e-mail keeps what
    // was read, with no e-mail.
    void finish()
    {
        if (expected != Expected::Name)
            endPlayer();
        store.RecordCount = n;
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

    int playersLeftOut = 0;
    int aliasesLeftOut = 0;

private:
    void endPlayer()
    {
        if (kept) {
            store.AliasCount[n] = std::int16_t(aliases);
            ++n;
        } else {
            ++playersLeftOut;
        }
        expected = Expected::Name;
    }

    enum class Expected { Name, Alias, Email };
    PlayerStore &store;
    Expected expected = Expected::Name;
    int n = 0;
    bool kept = false;
    int aliases = 0;
};

// The mark, then one line per player, name,alias,...,DONE,email and CR LF,
// each text put straight into one buffer by encode, within the room the
// encoder asks for it.
template<typename Encode>
QByteArray encodeStore(const PlayerStore &store, QByteArrayView mark, const QStringEncoder &encoder,
                       Encode encode)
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
        out = encode(out, store.PlayerName[p]);
        for (int s = 0; s < aliases; ++s) {
            out = encode(out, QStringView(&separator, 1));
            out = encode(out, store.PlayerAlias[p][s]);
        }
        out = encode(out, marker);
        out = encode(out, store.PlayerEmail[p]);
        out = encode(out, lineEnd);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QByteArray encodeStore(const PlayerStore &store, QByteArrayView mark, QStringEncoder &&encoder)
{
    return encodeStore(store, mark, encoder, [&encoder](char *out, QStringView text) {
        return encoder.appendToBuffer(out, text);
    });
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

// A file's fields as its bytes come: those of an 8-bit file each decoded on
// its own, those of a UTF-16 file cut from its decoded text.
class PlayerReader::Fields
{
public:
    explicit Fields(PlayerStore &store) : filler(store) { }

    void add(QByteArrayView bytes)
    {
        if (started) {
            read(bytes);
            return;
        }
        // The first three bytes tell how the file is read: the longest mark
        // is three bytes.
        const qsizetype needed = qMin(Utf8Bom.size() - start.size(), bytes.size());
        start.append(bytes.first(needed));
        if (start.size() == Utf8Bom.size()) {
            begin();
            read(bytes.sliced(needed));
        }
    }

    ReadResult finish()
    {
        if (!started)
            begin();
        if (utf16)
            text.finish([this](QStringView field) { take(field); });
        else
            bytes.finish([this](QByteArrayView field) { take(field); });
        filler.finish();

        ReadResult result;
        const bool notUtf16 = utf16 && (textBytes % 2 != 0 || !validUtf16);
        if (notUtf16 || tooLong) {
            filler.discard();
            result.refused = true;
            result.error = notUtf16
                ? QStringLiteral("it begins as UTF-16 text but is not valid UTF-16")
                : QStringLiteral("a value in it is longer than %L1 characters, the most an "
                                 "entry box can hold")
                      .arg(MaxValueLength);
        } else {
            result.playersLeftOut = filler.playersLeftOut;
            result.aliasesLeftOut = filler.aliasesLeftOut;
        }
        // Bytes that are no UTF-16 are not written back as UTF-16, and a file
        // that mixes UTF-8 and Windows-1252 is written back as UTF-8.
        if (!notUtf16)
            result.format = format;
        if (!utf16 && sawWindows1252 && !sawUtf8 && !result.refused)
            result.format.encoding = TextEncoding::Windows1252;
        return result;
    }

    void abandon()
    {
        filler.finish();
        filler.discard();
    }

private:
    void begin()
    {
        started = true;
        qsizetype mark = Utf16LEBom.size();
        if (start.startsWith(Utf16LEBom) || start.startsWith(Utf16BEBom)) {
            utf16 = true;
            format = {start.startsWith(Utf16LEBom) ? TextEncoding::Utf16LE : TextEncoding::Utf16BE,
                      true};
            // A U+FEFF after the mark is text: the first name begins with it.
            decoder =
                QStringDecoder(format.encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE
                                                                        : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::ConvertInitialBom);
        } else {
            format.byteOrderMark = start.startsWith(Utf8Bom);
            mark = format.byteOrderMark ? Utf8Bom.size() : 0;
        }
        read(QByteArrayView(start).sliced(qMin(mark, start.size())));
    }

    void read(QByteArrayView piece)
    {
        if (!utf16) {
            bytes.add(piece, [this](QByteArrayView field) { take(field); });
            return;
        }
        // One decoder for the whole text carries a unit cut between two
        // pieces on to the next. A piece is decoded a slice at a time, so
        // that little text is held beside the store.
        textBytes += piece.size();
        for (qsizetype at = 0; at < piece.size(); at += DecodedSlice) {
            const QByteArrayView slice = piece.sliced(at, qMin(DecodedSlice, piece.size() - at));
            text.add(decode(decoder, slice), [this](QStringView field) { take(field); });
        }
    }

    // A field of an 8-bit file is UTF-8 when it is valid UTF-8, and otherwise
    // the code page older Windows systems wrote; only the values kept are
    // decoded, and decide the file's encoding.
    void take(QByteArrayView field)
    {
        QString *const slot = filler.slotFor(field == DataFormat::EndOfAliases);
        if (!slot || tooLong)
            return;
        // While the list reads as Windows-1252, a field is first looked at
        // for a byte that is no UTF-8, a look that ends at the first, rather
        // than decoded as UTF-8 to its end in vain.
        bool isUtf8 = !sawWindows1252 || sawUtf8 || field.isValidUtf8();
        QStringView text;
        if (isUtf8) {
            utf8.resetState();
            text = decode(utf8, field);
            isUtf8 = !utf8.hasError();
        }
        if (isUtf8) {
            // Plain ASCII is the same in both.
            sawUtf8 = sawUtf8 || text.size() != field.size();
        } else {
            // Made for the first field that needs it: the system's converter
            // costs time and memory that a list in UTF-8 need not spend.
            if (!windows.isValid())
                windows = QStringDecoder(Windows1252, QStringDecoder::Flag::Stateless);
            sawWindows1252 = true;
            text = decode(windows, field);
        }
        keep(*slot, text);
    }

    // Every field of a UTF-16 file, kept or not, must be valid UTF-16.
    void take(QStringView field)
    {
        validUtf16 = validUtf16 && field.isValidUtf16();
        QString *const slot = filler.slotFor(field == QLatin1StringView(DataFormat::EndOfAliases));
        if (slot && !tooLong)
            keep(*slot, field);
    }

    void keep(QString &slot, QStringView value)
    {
        slot = value.toString();
        // After a value too long the fields are still read, for a fault that
        // weighs more, but no longer kept.
        tooLong = value.size() > MaxValueLength;
    }

    // The text of the bytes, in one buffer for every call: Qt's decoders need
    // room for the longest text the bytes could make, and the store keeps
    // only the text.
    QStringView decode(QStringDecoder &with, QByteArrayView bytes)
    {
        decoded.resize(with.requiredSpace(bytes.size()));
        return QStringView(decoded.constData(), with.appendToBuffer(decoded.data(), bytes));
    }

    StoreFiller filler;
    QByteArray start; // the file's first bytes, until they tell its encoding
    bool started = false;
    bool utf16 = false;
    FileFormat format;
    bool tooLong = false;
    QString decoded; // the text decode gave last

    ByteFields bytes;
    // A U+FEFF at the start of a value is text, not a byte-order mark.
    QStringDecoder utf8 {QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    QStringDecoder windows;
    bool sawUtf8 = false;
    bool sawWindows1252 = false;

    TextFields text;
    QStringDecoder decoder; // of the whole text
    qint64 textBytes = 0;
    bool validUtf16 = true;
};

PlayerReader::PlayerReader(PlayerStore &store) : fields(std::make_unique<Fields>(store)) { }

PlayerReader::~PlayerReader() = default;

void PlayerReader::add(QByteArrayView bytes)
{
    fields->add(bytes);
}

ReadResult PlayerReader::finish()
{
    return fields->finish();
}

void PlayerReader::abandon()
{
    fields->abandon();
}

ReadResult readPlayers(QByteArrayView bytes, PlayerStore &store, qsizetype blockSize)
{
    blockSize = qMax<qsizetype>(blockSize, 1);
    PlayerReader reader(store);
    for (qsizetype at = 0; at < bytes.size(); at += blockSize)
        reader.add(bytes.sliced(at, qMin(blockSize, bytes.size() - at)));
    return reader.finish();
}

QByteArray writePlayers(const PlayerStore &store, FileFormat &format)
{
    if (format.encoding == TextEncoding::Utf16LE || format.encoding == TextEncoding::Utf16BE) {
        // Every value came from text, so it has a UTF-16 form.
        const bool little = format.encoding == TextEncoding::Utf16LE;
        return encodeStore(
            store, little ? Utf16LEBom : Utf16BEBom,
            QStringEncoder(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                           QStringEncoder::Flag::Stateless));
    }

    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    if (format.encoding == TextEncoding::Windows1252) {
        const QByteArrayView mark = format.byteOrderMark ? Utf8Bom : QByteArrayView();
        QStringEncoder windows(Windows1252, QStringEncoder::Flag::Stateless);
        bool readsBack = true;
        const QByteArray bytes =
            encodeStore(store, mark, windows, [&](char *out, QStringView text) {
                // ASCII is the same in both, and needs no converter.
                if (isAscii(text))
                    return utf8.appendToBuffer(out, text);
                // Other text must not read back as UTF-8.
                char *const end = windows.appendToBuffer(out, text);
                readsBack = readsBack && !QByteArrayView(out, end).isValidUtf8();
                return end;
            });
        // A value outside the code page, or one whose bytes would load as
        // other text, makes the whole file UTF-8: no character is replaced.
        // So does a first name whose bytes would load as a byte-order mark.
        const QByteArrayView text = QByteArrayView(bytes).sliced(mark.size());
        if (!windows.hasError() && readsBack
            && (format.byteOrderMark
                || !(text.startsWith(Utf8Bom) || text.startsWith(Utf16LEBom)
                     || text.startsWith(Utf16BEBom))))
            return bytes;
        format.encoding = TextEncoding::Utf8;
    }
    // A first name that begins with U+FEFF keeps it only behind a mark.
    format.byteOrderMark = format.byteOrderMark
        || (store.RecordCount > 0 && store.PlayerName[0].startsWith(QChar(0xFEFF)));
    return encodeStore(store, format.byteOrderMark ? Utf8Bom : QByteArrayView(), std::move(utf8));
}
