// SPDX-License-Identifier: MIT

#include "datafilecheck.h"

#include "datafile.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

#include <memory>
#include <optional>

namespace {

constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEBom("\xFF\xFE");
constexpr QByteArrayView Utf16BEBom("\xFE\xFF");

// A store costs 10,403 strings to build and to destroy, far more than the
// checks of a small input; these are made once and only the slots an input
// filled are cleared after it.
struct Stores
{
    PlayerStore read;   // what the reader made of the input
    PlayerStore again;  // a written file read back
    PlayerStore edited; // the input's players after an edit
    PlayerStore blocks; // the input read a few bytes at a time
};

Stores &stores()
{
    static const auto all = std::make_unique<Stores>();
    return *all;
}

void clearStore(PlayerStore &store)
{
    const int players = qBound(0, store.RecordCount, PlayerStore::MaxPlayers);
    for (int p = 0; p < players; ++p) {
        store.PlayerName[p].clear();
        store.PlayerEmail[p].clear();
        const int aliases = qBound(0, int(store.AliasCount[p]), PlayerStore::MaxAliases);
        for (int s = 0; s < aliases; ++s)
            store.PlayerAlias[p][s].clear();
        store.AliasCount[p] = 0;
    }
    store.RecordCount = 0;
    store.CurrentPlayer = 0;
    store.DataChanged = false;
}

// Clears the stores whichever way a check ends.
struct ClearOnReturn
{
    ~ClearOnReturn()
    {
        Stores &all = stores();
        for (PlayerStore *store : {&all.read, &all.again, &all.edited, &all.blocks})
            clearStore(*store);
    }
};

QString place(int p, int s = -1)
{
    return s < 0 ? QStringLiteral("player %1").arg(p)
                 : QStringLiteral("player %1 alias %2").arg(p).arg(s);
}

// What a value holds that the format cannot carry; the text is made only
// for a fault, as it costs more than the check.
QString checkValue(const QString &value, const auto &where)
{
    if (value.contains(QLatin1Char(',')))
        return where() + QStringLiteral(" holds a comma");
    if (value.contains(QLatin1Char('\n')))
        return where() + QStringLiteral(" holds a line feed");
    return {};
}

// What the reader may leave in the store, whatever the bytes were.
QString checkStore(const PlayerStore &store)
{
    if (store.RecordCount < 0 || store.RecordCount > PlayerStore::MaxPlayers)
        return QStringLiteral("RecordCount %1 outside the tables").arg(store.RecordCount);
    if (store.CurrentPlayer != 0 || store.DataChanged)
        return QStringLiteral("loading changed CurrentPlayer or DataChanged");
    for (int p = 0; p < store.RecordCount; ++p) {
        const int count = store.AliasCount[p];
        if (count < 0 || count > PlayerStore::MaxAliases)
            return QStringLiteral("AliasCount %1 of %2 outside the tables")
                .arg(count)
                .arg(place(p));
        QString fault =
            checkValue(store.PlayerName[p], [p] { return place(p) + QStringLiteral(" name"); });
        if (fault.isEmpty())
            fault = checkValue(store.PlayerEmail[p],
                               [p] { return place(p) + QStringLiteral(" e-mail"); });
        for (int s = 0; fault.isEmpty() && s < count; ++s) {
            if (store.PlayerAlias[p][s] == QLatin1String("DONE"))
                return place(p, s) + QStringLiteral(" is the end marker");
            fault = checkValue(store.PlayerAlias[p][s], [p, s] { return place(p, s); });
        }
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

// The whole store, every slot, at the values it starts with.
bool atStartValues(const PlayerStore &store)
{
    if (store.RecordCount != 0 || store.CurrentPlayer != 0 || store.DataChanged)
        return false;
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        if (!store.PlayerName[p].isEmpty() || !store.PlayerEmail[p].isEmpty()
            || store.AliasCount[p] != 0)
            return false;
        for (const QString &alias : store.PlayerAlias[p]) {
            if (!alias.isEmpty())
                return false;
        }
    }
    return true;
}

QString compareStores(const PlayerStore &a, const PlayerStore &b)
{
    if (a.RecordCount != b.RecordCount)
        return QStringLiteral("%1 players read back as %2").arg(a.RecordCount).arg(b.RecordCount);
    for (int p = 0; p < a.RecordCount; ++p) {
        if (a.PlayerName[p] != b.PlayerName[p])
            return place(p) + QStringLiteral(" name read back differently");
        if (a.PlayerEmail[p] != b.PlayerEmail[p])
            return place(p) + QStringLiteral(" e-mail read back differently");
        if (a.AliasCount[p] != b.AliasCount[p])
            return place(p) + QStringLiteral(" alias count read back differently");
        for (int s = 0; s < a.AliasCount[p]; ++s) {
            if (a.PlayerAlias[p][s] != b.PlayerAlias[p][s])
                return place(p, s) + QStringLiteral(" read back differently");
        }
    }
    return {};
}

void copyPlayers(const PlayerStore &from, PlayerStore &to)
{
    to.RecordCount = from.RecordCount;
    for (int p = 0; p < from.RecordCount; ++p) {
        to.PlayerName[p] = from.PlayerName[p];
        to.PlayerEmail[p] = from.PlayerEmail[p];
        to.AliasCount[p] = from.AliasCount[p];
        for (int s = 0; s < from.AliasCount[p]; ++s)
            to.PlayerAlias[p][s] = from.PlayerAlias[p][s];
    }
}

QString formatName(FileFormat format)
{
    const char *const names[] = {"UTF-8", "Windows-1252", "UTF-16 LE", "UTF-16 BE"};
    return QLatin1String(names[int(format.encoding)])
        + (format.byteOrderMark ? QStringLiteral(" with a byte-order mark") : QString());
}

// What a file holds by the format's own rules, worked out apart from the
// reader: the fields, each decoded on its own, the players they make up to
// the store's capacity, and how the file is to be written back. Each value
// is held against the one the reader stored as it is worked out; a plain
// ASCII field, the most common, is compared without a copy.
class Model
{
public:
    LoadResult::Status status = LoadResult::Status::Loaded;
    FileFormat format;
    int playersLeftOut = 0;
    int aliasesLeftOut = 0;
    bool mixed = false;      // both UTF-8 and Windows-1252 values were kept
    bool writerForm = false; // the bytes are what the writer makes of them
    QString mismatch;        // the first place the reader's store differs

    Model(QByteArrayView bytes, const PlayerStore &store)
    {
        if (bytes.startsWith(Utf16LEBom) || bytes.startsWith(Utf16BEBom)) {
            format = {bytes.startsWith(Utf16LEBom) ? TextEncoding::Utf16LE : TextEncoding::Utf16BE,
                      true};
            const QString text =
                utf16Text(bytes.sliced(2), format.encoding == TextEncoding::Utf16BE);
            if (status == LoadResult::Status::Loaded)
                fill(QStringView(text), store);
            return;
        }
        format.byteOrderMark = bytes.startsWith(Utf8Bom);
        fill(format.byteOrderMark ? bytes.sliced(Utf8Bom.size()) : bytes, store);
        mixed = sawUtf8 && sawWindows1252;
        format.encoding =
            sawWindows1252 && !sawUtf8 ? TextEncoding::Windows1252 : TextEncoding::Utf8;
    }

private:
    bool sawUtf8 = false;
    bool sawWindows1252 = false;

    // Code units in the given byte order; an odd byte or a surrogate
    // without its partner makes the file one the program cannot read.
    QString utf16Text(QByteArrayView bytes, bool bigEndian)
    {
        QString text(bytes.size() / 2, Qt::Uninitialized);
        if (bytes.size() % 2 != 0)
            status = LoadResult::Status::Refused;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto first = static_cast<unsigned char>(bytes[2 * i]);
            const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
            text[i] =
                QChar(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                status = LoadResult::Status::Refused;
        }
        return text;
    }

    static bool isSeparator(char16_t c) { return c == u',' || c == u'\r' || c == u'\n'; }
    static bool isLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }
    static char16_t at(QByteArrayView text, qsizetype i)
    {
        return static_cast<unsigned char>(text[i]);
    }
    static char16_t at(QStringView text, qsizetype i) { return text[i].unicode(); }

    // Whether the value is the field's text; sets length to the text's.
    bool matches(const QString &value, QStringView field, qsizetype &length)
    {
        length = field.size();
        return value == field;
    }

    bool matches(const QString &value, QByteArrayView field, qsizetype &length)
    {
        bool ascii = true;
        for (const char c : field)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        length = field.size();
        if (ascii)
            return value == QLatin1StringView(field);
        if (field.isValidUtf8()) {
            sawUtf8 = true;
            // A U+FEFF at the start of a field is text, not a mark.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            const QString text = utf8.decode(field);
            length = text.size();
            return value == text;
        }
        sawWindows1252 = true;
        // Qt's code page, which gives the five bytes it leaves out the C1
        // controls of the same number, so that a file holding them loses
        // nothing.
        QStringDecoder windows("windows-1252");
        const QString text = windows.decode(field);
        length = text.size();
        return !windows.hasError() && value == text;
    }

    // A field ends at a comma or a line end (CR LF, LF or CR); empty lines,
    // and line ends before the first field, separate nothing.
    template<typename View>
    void fill(View text, const PlayerStore &store)
    {
        QList<View> fields;
        qsizetype i = 0;
        while (i < text.size() && isLineEnd(at(text, i)))
            ++i;
        // Whether the text is laid out as the writer lays it out: each
        // player one line name,alias,...,DONE,email ended by CR LF.
        bool lines = i == 0;
        QList<qsizetype> lineStarts {0};
        while (i < text.size()) {
            const qsizetype start = i;
            while (i < text.size() && !isSeparator(at(text, i)))
                ++i;
            fields.append(text.sliced(start, i - start));
            if (i == text.size()) {
                lines = false;
                break;
            }
            if (at(text, i) == u',') {
                ++i;
                continue;
            }
            const bool crlf =
                at(text, i) == u'\r' && i + 1 < text.size() && at(text, i + 1) == u'\n';
            const qsizetype ends = i;
            while (i < text.size() && isLineEnd(at(text, i)))
                ++i;
            lines = lines && crlf && i - ends == 2;
            lineStarts.append(fields.size());
        }
        if (!fields.isEmpty() && at(text, text.size() - 1) == u',')
            lines = false;
        lines = lines && (fields.isEmpty() == (text.size() == 0));

        qsizetype f = 0;
        int n = 0;
        while (f < fields.size()) {
            const bool kept = n < PlayerStore::MaxPlayers;
            lines = lines && f == lineStarts.value(n, -1);
            const View name = fields[f++];
            int aliases = 0;
            bool done = false;
            while (f < fields.size()) {
                const View field = fields[f++];
                if (isDone(field)) {
                    done = true;
                    break;
                }
                if (!kept)
                    continue;
                if (aliases < PlayerStore::MaxAliases) {
                    keep(store.PlayerAlias[n][aliases], field,
                         [n, aliases] { return place(n, aliases); });
                    ++aliases;
                } else
                    ++aliasesLeftOut;
            }
            lines = lines && done && f < fields.size();
            const View email = f < fields.size() ? fields[f++] : View();
            if (kept) {
                keep(store.PlayerName[n], name, [n] { return place(n) + QStringLiteral(" name"); });
                keep(store.PlayerEmail[n], email,
                     [n] { return place(n) + QStringLiteral(" e-mail"); });
                if (store.AliasCount[n] != aliases && mismatch.isEmpty())
                    mismatch = QStringLiteral("%1 has %2 aliases, not %3")
                                   .arg(place(n))
                                   .arg(store.AliasCount[n])
                                   .arg(aliases);
                ++n;
            } else {
                ++playersLeftOut;
            }
        }
        if (store.RecordCount != n && mismatch.isEmpty())
            mismatch = QStringLiteral("%1 players, not %2").arg(store.RecordCount).arg(n);
        writerForm =
            lines && f == lineStarts.value(n, -1) && playersLeftOut == 0 && aliasesLeftOut == 0;
    }

    template<typename View>
    void keep(const QString &value, View field, const auto &where)
    {
        qsizetype length = 0;
        if (!matches(value, field, length) && mismatch.isEmpty())
            mismatch = where() + QStringLiteral(" read differently");
        if (length > MaxValueLength)
            status = LoadResult::Status::Refused;
    }

    static bool isDone(QByteArrayView field) { return field == QByteArrayView("DONE"); }
    static bool isDone(QStringView field) { return field == u"DONE"; }
};

// Writes the players in the format into written and reads the bytes back:
// the same players. The writer may only move a Windows-1252 file to UTF-8,
// and put a mark in front of a first name that would read as one. Told to
// write again, it writes the same bytes the second time.
enum class Again { No, Yes };
QString roundTrip(const PlayerStore &store, FileFormat format, Again again, QByteArray &written)
{
    const FileFormat asked = format;
    const auto how = [asked](const QString &fault) {
        return QStringLiteral("written as %1: %2").arg(formatName(asked), fault);
    };
    written = writePlayers(store, format);
    // A first name that begins with U+FEFF (or with its UTF-8 bytes, in
    // Windows-1252) is written behind a byte-order mark of its own.
    const bool markAdded = !asked.byteOrderMark && format.byteOrderMark
        && written.sliced(Utf8Bom.size()).startsWith(Utf8Bom);
    const bool toUtf8 =
        asked.encoding == TextEncoding::Windows1252 && format.encoding == TextEncoding::Utf8;
    if ((format.encoding != asked.encoding && !toUtf8)
        || (format.byteOrderMark != asked.byteOrderMark && !markAdded))
        return how(QStringLiteral("the writer changed the format to ") + formatName(format));

    PlayerStore &back = stores().again;
    clearStore(back);
    const LoadResult reread = readPlayers(written, back);
    if (reread.status != LoadResult::Status::Loaded)
        return how(QStringLiteral("the file did not load: ") + reread.error);
    if (reread.playersLeftOut != 0 || reread.aliasesLeftOut != 0)
        return how(QStringLiteral("the file holds more than the tables"));
    if (const QString fault = compareStores(store, back); !fault.isEmpty())
        return how(fault);
    // A Windows-1252 file of plain ASCII reads back as UTF-8, rightly.
    if (format.encoding != TextEncoding::Windows1252 && reread.file.format != format)
        return how(QStringLiteral("the file read back as ") + formatName(reread.file.format));

    FileFormat rewrittenFormat = reread.file.format;
    if (again == Again::Yes && writePlayers(back, rewrittenFormat) != written)
        return how(QStringLiteral("saving it again wrote different bytes"));
    return {};
}

// Reads the bytes a few at a time, as a large file is read, and holds the
// result against the one of reading them whole. The blocks' size follows the
// input's length, so that the fuzzer, which changes lengths all the time,
// tries every size from one byte to seven.
QString checkBlocks(QByteArrayView bytes, const LoadResult &whole)
{
    Stores &all = stores();
    clearStore(all.blocks);
    const qsizetype size = 1 + bytes.size() % 7;
    const LoadResult read = readPlayers(bytes, all.blocks, size);
    const QString in = QStringLiteral("read in blocks of %1, ").arg(size);
    if (read.status != whole.status || read.error != whole.error)
        return in
            + (read.status == LoadResult::Status::Refused
                   ? QStringLiteral("refused: ") + read.error
                   : QStringLiteral("not refused as whole (%1)").arg(whole.error));
    if (read.playersLeftOut != whole.playersLeftOut || read.aliasesLeftOut != whole.aliasesLeftOut)
        return in
            + QStringLiteral("%1 players and %2 aliases left out, not %3 and %4")
                  .arg(read.playersLeftOut)
                  .arg(read.aliasesLeftOut)
                  .arg(whole.playersLeftOut)
                  .arg(whole.aliasesLeftOut);
    if (read.file.format != whole.file.format)
        return in
            + QStringLiteral("read as %1, not %2")
                  .arg(formatName(read.file.format), formatName(whole.file.format));
    if (read.status == LoadResult::Status::Refused)
        return atStartValues(all.blocks)
            ? QString()
            : in + QStringLiteral("refused, but left players in the store");
    if (const QString fault = compareStores(all.read, all.blocks); !fault.isEmpty())
        return in + fault;
    return {};
}

// Reads the bytes and holds what the reader made of them against the model.
QString checkRead(QByteArrayView bytes, LoadResult &loaded, std::optional<Model> &model)
{
    Stores &all = stores();
    clearStore(all.read);
    loaded = readPlayers(bytes, all.read);
    model.emplace(bytes, all.read);
    if (const QString fault = checkBlocks(bytes, loaded); !fault.isEmpty())
        return fault;

    if (loaded.status != model->status)
        return loaded.status == LoadResult::Status::Refused
            ? QStringLiteral("refused: ") + loaded.error
            : QStringLiteral("read, not refused");
    if (loaded.status == LoadResult::Status::Refused)
        return atStartValues(all.read) ? QString()
                                       : QStringLiteral("refused bytes left players in the store");
    if (const QString fault = checkStore(all.read); !fault.isEmpty())
        return fault;
    if (loaded.playersLeftOut != model->playersLeftOut
        || loaded.aliasesLeftOut != model->aliasesLeftOut)
        return QStringLiteral("%1 players and %2 aliases left out, not %3 and %4")
            .arg(loaded.playersLeftOut)
            .arg(loaded.aliasesLeftOut)
            .arg(model->playersLeftOut)
            .arg(model->aliasesLeftOut);
    if (loaded.file.format != model->format)
        return QStringLiteral("read as %1, not %2")
            .arg(formatName(loaded.file.format), formatName(model->format));
    if (!model->mismatch.isEmpty())
        return QStringLiteral("not read as each field's own text: ") + model->mismatch;
    return {};
}

QString checkLoaded(QByteArrayView bytes, const LoadResult &loaded, const Model &model)
{
    Stores &all = stores();
    const PlayerStore &store = all.read;
    const FileFormat read = loaded.file.format;

    // Saved unchanged: in the format it was read in, byte for byte when the
    // file was already as the writer writes it in one encoding, and as UTF-8
    // when it mixed encodings.
    QByteArray written;
    if (const QString fault = roundTrip(store, read, Again::Yes, written); !fault.isEmpty())
        return QStringLiteral("unchanged, ") + fault;
    if (model.writerForm && !model.mixed && written != bytes)
        return QStringLiteral("a file in the writer's own form saved back differently");

    // The same players in another format, picked by the input's length so
    // that every input costs one more round trip and the fuzzer, which
    // changes lengths all the time, tries all of them.
    const FileFormat formats[] = {
        {TextEncoding::Utf8, false},        {TextEncoding::Utf8, true},
        {TextEncoding::Windows1252, false}, {TextEncoding::Windows1252, true},
        {TextEncoding::Utf16LE, true},      {TextEncoding::Utf16BE, true},
    };
    FileFormat other = formats[bytes.size() % std::size(formats)];
    if (other == read)
        other = formats[(bytes.size() + 1) % std::size(formats)];
    if (const QString fault = roundTrip(store, other, Again::No, written); !fault.isEmpty())
        return fault;

    // An edit may take away the very values that decided the encoding: the
    // first alias goes, as with Remove Selected Alias.
    // Only a value that is not plain ASCII can decide it.
    if (store.RecordCount == 0 || store.AliasCount[0] == 0
        || std::all_of(store.PlayerAlias[0][0].begin(), store.PlayerAlias[0][0].end(),
                       [](QChar c) { return c.unicode() < 0x80; }))
        return {};
    copyPlayers(store, all.edited);
    const int count = --all.edited.AliasCount[0];
    for (int s = 0; s < count; ++s)
        all.edited.PlayerAlias[0][s] = all.edited.PlayerAlias[0][s + 1];
    all.edited.PlayerAlias[0][count].clear();
    if (const QString fault = roundTrip(all.edited, read, Again::No, written); !fault.isEmpty())
        return QStringLiteral("after removing an alias, ") + fault;
    return {};
}

} // namespace

QString checkDataFileBytes(const QByteArray &bytes)
{
    const ClearOnReturn clearOnReturn;
    LoadResult loaded;
    std::optional<Model> model;
    if (QString fault = checkRead(bytes, loaded, model); !fault.isEmpty())
        return fault;
    if (loaded.status == LoadResult::Status::Loaded) {
        if (QString fault = checkLoaded(bytes, loaded, *model); !fault.isEmpty())
            return fault;
    }

    // The same bytes with one more value too long for an entry box at their
    // end, which the fuzzer's short inputs never reach: refused, with the
    // store back at its start values, unless that value is beyond the
    // tables' capacity and never read. Reading 32 KB costs as much as all
    // other checks of a short input together, so only one input in 64 (by
    // its length) gets it.
    if (bytes.startsWith(Utf16LEBom) || bytes.startsWith(Utf16BEBom) || bytes.size() % 64 != 0)
        return {};
    const QByteArray longer = bytes + QByteArray(MaxValueLength + 1, 'x');
    if (QString fault = checkRead(longer, loaded, model); !fault.isEmpty())
        return QStringLiteral("with a long value added, ") + fault;
    return {};
}
