// SPDX-License-Identifier: MIT
// The data file's format: fields, line ends and the text encodings, on bytes
// in memory.
#include "datafile.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace {

const char *const Windows1252 = "windows-1252";
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEBom("\xFF\xFE");
constexpr QByteArrayView Utf16BEBom("\xFE\xFF");

bool isSeparator(char c)
{
    return DataFormat::isSeparator(static_cast<unsigned char>(c));
}

// Follows the sequence of fields: a comma and a line end separate fields
// alike. A line end is CR LF, a lone LF or a lone CR; a line end that
// directly follows another one (an empty line) is skipped, and so are empty
// lines at the start of the file. The separators are the same bytes in
// every 8-bit encoding, so the fields are found before decoding, and in the
// same pass the reader notes whether a field is plain ASCII.
class FieldReader
{
public:
    explicit FieldReader(QByteArrayView bytes) : pos(bytes.begin()), end(bytes.end())
    {
        skipLineEnds();
    }

    bool atEnd() const { return pos == end; }

    QByteArrayView next(bool *ascii = nullptr)
    {
        const char *start = pos;
        const bool plain = findSeparator();
        const QByteArrayView field(start, pos);
        if (ascii)
            *ascii = plain;
        if (pos != end) {
            if (*pos == DataFormat::FieldSeparator)
                ++pos;
            else
                skipLineEnds();
        }
        return field;
    }

private:
    static constexpr std::uint64_t Ones = 0x0101010101010101;
    static constexpr std::uint64_t HighBits = 0x8080808080808080;

    // The high bit of each byte of v that equals c. Above the first such
    // byte the bits may be wrong; the lowest one never is.
    static std::uint64_t matches(std::uint64_t v, char c)
    {
        const std::uint64_t x = v ^ (Ones * static_cast<unsigned char>(c));
        return (x - Ones) & ~x & HighBits;
    }

    // Moves pos to the next separator or the end, sixteen or eight bytes at
    // a time where it can; gives whether the bytes passed are plain ASCII.
    bool findSeparator()
    {
        bool ascii = true;
#if defined(__SSE2__)
        const __m128i comma = _mm_set1_epi8(DataFormat::FieldSeparator);
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        while (end - pos >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pos));
            const __m128i separators =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)),
                             _mm_cmpeq_epi8(v, lf));
            const auto found = unsigned(_mm_movemask_epi8(separators));
            const auto high = unsigned(_mm_movemask_epi8(v));
            if (found) {
                const int before = std::countr_zero(found);
                pos += before;
                return ascii && (high & ((1u << before) - 1)) == 0;
            }
            ascii = ascii && high == 0;
            pos += 16;
        }
#endif
        std::uint64_t seen = 0;
        if constexpr (std::endian::native == std::endian::little) {
            while (end - pos >= 8) {
                std::uint64_t v;
                std::memcpy(&v, pos, 8);
                const std::uint64_t found = matches(v, ',') | matches(v, '\r') | matches(v, '\n');
                if (found) {
                    const int before = std::countr_zero(found) / 8;
                    if (before > 0)
                        seen |= v & (~std::uint64_t(0) >> (64 - 8 * before));
                    pos += before;
                    return ascii && (seen & HighBits) == 0;
                }
                seen |= v;
                pos += 8;
            }
        }
        for (; pos != end && !isSeparator(*pos); ++pos)
            seen |= static_cast<unsigned char>(*pos);
        return ascii && (seen & HighBits) == 0;
    }

    void skipLineEnds()
    {
        while (pos != end && (*pos == '\r' || *pos == '\n'))
            ++pos;
    }

    const char *pos;
    const char *end;
};

// Windows-1252 from 0x80 to 0x9F; above that it is Latin-1. The five bytes
// the code page leaves out stand for the C1 controls of the same number, as
// the system's converter has them, so that a file holding them loses nothing.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Plain ASCII bytes as as many code units: eight at a time, the last eight
// overlapping those before where the length is no multiple of eight, so
// that nothing is written past the text.
void widenAscii(const unsigned char *in, qsizetype length, char16_t *out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto widen8 = [&](qsizetype at) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_unpacklo_epi8(v, zero));
    };
    const auto widen4 = [&](qsizetype at) {
        std::uint32_t v;
        std::memcpy(&v, in + at, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + at),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero));
    };
    if (length >= 8) {
        for (qsizetype at = 0; at < length - 8; at += 8)
            widen8(at);
        widen8(length - 8);
        return;
    }
    if (length >= 4) {
        widen4(0);
        widen4(length - 4);
        return;
    }
#endif
    std::copy(in, in + length, out);
}

// The text of the bytes from p to end when they are valid UTF-8, written to
// out when Write is set; gives its length in UTF-16 code units, or -1 for
// anything else: a byte that begins no sequence, an overlong form, a
// surrogate, a value beyond U+10FFFF, or a sequence cut off. A U+FEFF is
// text like any other. Runs of plain ASCII are taken sixteen bytes at a
// time: bytes up to limit may be read, and out must have room for sixteen
// code units more than there are bytes.
template<bool Write>
qsizetype decodeUtf8(const unsigned char *p, const unsigned char *const end,
                     const unsigned char *const limit, char16_t *out)
{
    qsizetype length = 0;
    const auto put = [&](char16_t c) {
        if constexpr (Write)
            out[length] = c;
        ++length;
    };
    while (p != end) {
#if defined(__SSE2__)
        if (limit - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if constexpr (Write) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + length),
                                 _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + length + 8),
                                 _mm_unpackhi_epi8(v, zero));
            }
            const int ascii = std::countr_zero(unsigned(_mm_movemask_epi8(v)) | 0x10000u);
            const qsizetype run = std::min<qsizetype>(ascii, end - p);
            p += run;
            length += run;
            if (run == 16 || p == end)
                continue;
        }
#endif
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            put(lead);
            continue;
        }
        if (lead < 0xC2)
            return -1;
        if (lead < 0xE0) {
            if (p == end || !isContinuation(p[0]))
                return -1;
            put(char16_t((lead & 0x1F) << 6 | (p[0] & 0x3F)));
            p += 1;
        } else if (lead < 0xF0) {
            if (end - p < 2 || !isContinuation(p[0]) || !isContinuation(p[1]))
                return -1;
            const char16_t c = char16_t((lead & 0x0F) << 12 | (p[0] & 0x3F) << 6 | (p[1] & 0x3F));
            if (c < 0x800 || QChar::isSurrogate(c))
                return -1;
            put(c);
            p += 2;
        } else if (lead < 0xF5) {
            if (end - p < 3 || !isContinuation(p[0]) || !isContinuation(p[1])
                || !isContinuation(p[2]))
                return -1;
            const char32_t c = char32_t(lead & 0x07) << 18 | char32_t(p[0] & 0x3F) << 12
                | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF)
                return -1;
            put(QChar::highSurrogate(c));
            put(QChar::lowSurrogate(c));
            p += 3;
        } else {
            return -1;
        }
    }
    return length;
}

// Decodes the fields of one run of bytes, each into the value it is for, as
// a text made at its exact length. Valid UTF-8 is read as UTF-8, anything
// else as Windows-1252, and the decoder notes which of the two it has met.
// The fields wait in two queues, plain ASCII and the others, and each queue
// is decoded in one go: which kind comes next is random in most lists, and
// a branch on it at every field costs as much as widening a plain one.
class FieldDecoder
{
public:
    explicit FieldDecoder(QByteArrayView bytes)
        : limit(reinterpret_cast<const unsigned char *>(bytes.end()))
    {
    }

    // Queues the field for the value. False when a value decoded by now is
    // too long for an entry box, or when the field is far too long for one:
    // a text has at least one code unit for every three bytes.
    bool add(QString &value, QByteArrayView field, bool ascii)
    {
        if (field.size() > 3 * qsizetype(MaxValueLength))
            return false;
        plain[plainCount] = {&value, field};
        other[otherCount] = {&value, field};
        plainCount += ascii;
        otherCount += !ascii;
        return (plainCount < QueueSize && otherCount < QueueSize) || finish();
    }

    // Decodes the fields queued; false when a value is too long for an
    // entry box.
    bool finish()
    {
        bool fit = true;
        for (int i = 0; i < plainCount; ++i) {
            const QByteArrayView field = plain[i].field;
            QString text(field.size(), Qt::Uninitialized);
            widenAscii(reinterpret_cast<const unsigned char *>(field.data()), field.size(),
                       reinterpret_cast<char16_t *>(text.data()));
            fit = fit && field.size() <= MaxValueLength;
            *plain[i].value = std::move(text);
        }
        for (int i = 0; i < otherCount; ++i) {
            QString text = decode(other[i].field);
            fit = fit && text.size() <= MaxValueLength;
            *other[i].value = std::move(text);
        }
        plainCount = 0;
        otherCount = 0;
        return fit;
    }

    bool sawUtf8 = false;
    bool sawWindows1252 = false;

private:
    QString decode(QByteArrayView field)
    {
        const auto *const in = reinterpret_cast<const unsigned char *>(field.data());
        // UTF-8 has no more code units than bytes; the decoder writes ahead.
        scratch.resize(field.size() + 16);
        if (const qsizetype length = decodeUtf8<true>(in, in + field.size(), limit, scratch.data());
            length >= 0) {
            sawUtf8 = true;
            QString text(length, Qt::Uninitialized);
            std::copy_n(scratch.constData(), length, reinterpret_cast<char16_t *>(text.data()));
            return text;
        }
        sawWindows1252 = true;
        QString text(field.size(), Qt::Uninitialized);
        char16_t *const out = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < field.size(); ++i)
            out[i] =
                in[i] >= 0x80 && in[i] < 0xA0 ? Windows1252High[in[i] - 0x80] : char16_t(in[i]);
        return text;
    }

    struct Queued
    {
        QString *value;
        QByteArrayView field;
    };
    static constexpr int QueueSize = 64;

    const unsigned char *const limit;
    Queued plain[QueueSize];
    Queued other[QueueSize];
    int plainCount = 0;
    int otherCount = 0;
    QVarLengthArray<char16_t, 512> scratch;
};

// Compared in place: a call to compare four bytes costs more than all
// else the reader does with most fields.
bool isEndOfAliases(QByteArrayView field)
{
    constexpr qsizetype size = sizeof(DataFormat::EndOfAliases) - 1;
    return field.size() == size && std::memcmp(field.data(), DataFormat::EndOfAliases, size) == 0;
}

// Fills the store from the fields, up to its capacity, and counts what does
// not fit. Only the values kept are decoded: they are what the program shows
// and saves back. Stops at a value too long to be shown whole, returning
// false with the store back at its start values.
bool readFields(QByteArrayView bytes, FieldDecoder &decoder, PlayerStore &store, LoadResult &result)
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
    FieldReader reader(bytes);
    int n = 0;
    while (!reader.atEnd()) {
        const bool kept = n < PlayerStore::MaxPlayers;
        bool ascii = true;
        const QByteArrayView name = reader.next(&ascii);
        if (kept && !decoder.add(store.PlayerName[n], name, ascii))
            return refuse(n);
        int aliases = 0;
        while (!reader.atEnd()) {
            const QByteArrayView field = reader.next(&ascii);
            if (isEndOfAliases(field))
                break;
            if (!kept)
                continue;
            if (aliases < PlayerStore::MaxAliases) {
                if (!decoder.add(store.PlayerAlias[n][aliases++], field, ascii))
                    return refuse(n);
            } else {
                ++result.aliasesLeftOut;
            }
        }
        // A player cut off before the e-mail keeps what was read, with no
        // e-mail.
        if (!reader.atEnd()) {
            const QByteArrayView email = reader.next(&ascii);
            if (kept && !decoder.add(store.PlayerEmail[n], email, ascii))
                return refuse(n);
        }
        if (kept) {
            store.AliasCount[n] = std::int16_t(aliases);
            ++n;
        } else {
            ++result.playersLeftOut;
        }
    }
    if (!decoder.finish())
        return refuse(n);
    store.RecordCount = n;
    return true;
}

// Plain ASCII is the same bytes in both 8-bit encodings, and is most of
// any list: it is copied as it stands, and only a value with another
// character goes through the encoder.
char *appendValue(char *out, const QString &value, QStringEncoder &encoder)
{
    char *const start = out;
    for (const QChar c : value) {
        if (c.unicode() >= 0x80)
            return encoder.appendToBuffer(start, value);
        *out++ = char(c.unicode());
    }
    return out;
}

// One line per player, name,alias,...,DONE,email and CR LF, encoded field by
// field straight into one buffer.
QByteArray encodeStore(const PlayerStore &store, QStringEncoder &encoder)
{
    const int players = qBound(0, store.RecordCount, PlayerStore::MaxPlayers);
    const QByteArrayView marker(",DONE,");
    const QByteArrayView lineEnd(DataFormat::LineEnd);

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
        out = appendValue(out, store.PlayerName[p], encoder);
        for (int s = 0; s < aliases; ++s) {
            *out++ = DataFormat::FieldSeparator;
            out = appendValue(out, store.PlayerAlias[p][s], encoder);
        }
        out = std::copy(marker.begin(), marker.end(), out);
        out = appendValue(out, store.PlayerEmail[p], encoder);
        out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// Whether a Windows-1252 file would read back as the same text: no field
// that is not plain ASCII may also be valid UTF-8.
bool readsBackAsWindows1252(QByteArrayView bytes)
{
    const auto *const limit = reinterpret_cast<const unsigned char *>(bytes.end());
    for (FieldReader reader(bytes); !reader.atEnd();) {
        bool ascii = true;
        const QByteArrayView field = reader.next(&ascii);
        const auto *const in = reinterpret_cast<const unsigned char *>(field.data());
        if (!ascii && decodeUtf8<false>(in, in + field.size(), limit, nullptr) >= 0)
            return false;
    }
    return true;
}

// An 8-bit file's text, after any byte-order mark.
LoadResult readText(QByteArrayView bytes, PlayerStore &store)
{
    LoadResult result;
    result.status = LoadResult::Status::Loaded;
    FieldDecoder decoder(bytes);
    if (!readFields(bytes, decoder, store, result)) {
        result.status = LoadResult::Status::Refused;
        result.error = QStringLiteral("a value in it is longer than %L1 characters, "
                                      "the most an entry box can hold")
                           .arg(MaxValueLength);
        return result;
    }
    // A file that mixes the two is written back as UTF-8, each value's text
    // as it was read.
    result.file.format.encoding =
        decoder.sawWindows1252 && !decoder.sawUtf8 ? TextEncoding::Windows1252 : TextEncoding::Utf8;
    return result;
}

QStringConverter::Encoding utf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16BE ? QStringConverter::Utf16BE
                                             : QStringConverter::Utf16LE;
}

LoadResult readUtf16(QByteArrayView bytes, TextEncoding encoding, PlayerStore &store)
{
    LoadResult refused;
    refused.status = LoadResult::Status::Refused;
    refused.error = QStringLiteral("it begins as UTF-16 text but is not valid UTF-16");
    if (bytes.size() % 2 != 0)
        return refused;
    // A U+FEFF after the mark is text: the first name begins with it.
    QStringDecoder decoder(
        utf16(encoding), QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes.sliced(2));
    // The UTF-8 encoder is what notices a surrogate without its pair.
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray asUtf8 = toUtf8.encode(text);
    if (decoder.hasError() || toUtf8.hasError())
        return refused;
    LoadResult result = readText(asUtf8, store);
    result.file.format = {encoding, true};
    return result;
}

} // namespace

LoadResult readPlayers(QByteArrayView bytes, PlayerStore &store)
{
    if (bytes.startsWith(Utf16LEBom))
        return readUtf16(bytes, TextEncoding::Utf16LE, store);
    if (bytes.startsWith(Utf16BEBom))
        return readUtf16(bytes, TextEncoding::Utf16BE, store);
    const bool bom = bytes.startsWith(Utf8Bom);
    LoadResult result = readText(bom ? bytes.sliced(Utf8Bom.size()) : bytes, store);
    result.file.format.byteOrderMark = bom;
    return result;
}

QByteArray writePlayers(const PlayerStore &store, FileFormat &format)
{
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
    if (format.encoding != TextEncoding::Windows1252) {
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        bytes = encodeStore(store, utf8);
    }

    switch (format.encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Windows1252:
        // A first name that begins with U+FEFF keeps it only behind a mark.
        format.byteOrderMark = format.byteOrderMark || bytes.startsWith(Utf8Bom);
        if (format.byteOrderMark)
            bytes.prepend(Utf8Bom.data(), Utf8Bom.size());
        return bytes;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        // Every value came from text, so it has a UTF-16 form.
        QStringEncoder encoder(utf16(format.encoding), QStringEncoder::Flag::Stateless);
        const QByteArrayView bom =
            format.encoding == TextEncoding::Utf16LE ? Utf16LEBom : Utf16BEBom;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return bom.toByteArray() + encoder.encode(utf8.decode(bytes));
    }
    }
    return bytes;
}
