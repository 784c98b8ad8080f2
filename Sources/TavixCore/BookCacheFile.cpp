// The body of one book file: an 8-byte little-endian length, a binary property list of the
// entry, then the pictures' PNG bytes in ascending order of their keys.

#include <TavixCore/BookCache.h>

#include <plist/plist.h>

#include <QtEndian>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

plist_t integer(qint64 v) { return plist_new_uint(quint64(v)); }
plist_t string(const QString &s) { return plist_new_string(s.toUtf8().constData()); }

plist_t pair(qint64 a, qint64 b)
{
    plist_t array = plist_new_array();
    plist_array_append_item(array, integer(a));
    plist_array_append_item(array, integer(b));
    return array;
}

plist_t runs(const QList<ChunkRange> &list)
{
    plist_t array = plist_new_array();
    for (const ChunkRange &r : list)
        plist_array_append_item(array, pair(r.lower, r.upper));
    return array;
}

// Typed reads of a decoded node; nothing when the node is missing or of another type.
std::optional<qint64> integerOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return std::nullopt;
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    return qint64(v);
}

std::optional<int> intOf(plist_t node)
{
    const std::optional<qint64> v = integerOf(node);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

std::optional<QString> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char *value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return std::nullopt;
    QString s = QString::fromUtf8(value);
    std::free(value);
    return s;
}

std::optional<bool> boolOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t v = 0;
    plist_get_bool_val(node, &v);
    return v != 0;
}

bool isArray(plist_t node) { return node && plist_get_node_type(node) == PLIST_ARRAY; }
bool isDict(plist_t node) { return node && plist_get_node_type(node) == PLIST_DICT; }

// Calls `each` with every item of an array node in order, until it returns false; false then.
// An array read from a file has no index: asking for items by number walks the list from its start
// every time, which made reading a long book's chunks quadratic.
template <typename Each> bool eachItem(plist_t array, Each each)
{
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    if (!it)
        return false;
    bool good = true;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        if (!item)
            break;
        if (!each(item)) {
            good = false;
            break;
        }
    }
    std::free(it);
    return good;
}

// The integers of an array node, when it is one that holds only integers.
std::optional<QList<qint64>> integersOf(plist_t node)
{
    if (!isArray(node))
        return std::nullopt;
    QList<qint64> out;
    out.reserve(plist_array_get_size(node));
    const bool good = eachItem(node, [&](plist_t item) {
        const std::optional<qint64> v = integerOf(item);
        if (v)
            out.append(*v);
        return v.has_value();
    });
    if (!good)
        return std::nullopt;
    return out;
}

// Pairs [a, b] with b ≥ a become runs; other pairs are dropped, not failed.
std::optional<QList<ChunkRange>> runsOf(plist_t node)
{
    if (!isArray(node))
        return std::nullopt;
    QList<ChunkRange> out;
    const bool good = eachItem(node, [&](plist_t item) {
        const std::optional<QList<qint64>> pair = integersOf(item);
        if (!pair)
            return false;
        if (pair->size() == 2 && (*pair)[1] >= (*pair)[0] && (*pair)[0] >= std::numeric_limits<int>::min()
            && (*pair)[1] <= std::numeric_limits<int>::max())
            out.append({int((*pair)[0]), int((*pair)[1])});
        return true;
    });
    if (!good)
        return std::nullopt;
    return out;
}

std::optional<SpeechChunk> chunkOf(plist_t node)
{
    if (!isDict(node))
        return std::nullopt;
    const std::optional<QString> text = stringOf(plist_dict_get_item(node, "text"));
    const std::optional<qint64> location = integerOf(plist_dict_get_item(node, "location"));
    const std::optional<qint64> length = integerOf(plist_dict_get_item(node, "length"));
    const std::optional<bool> paragraph = boolOf(plist_dict_get_item(node, "paragraph"));
    if (!text || !location || !length || !paragraph)
        return std::nullopt;
    SpeechChunk chunk{*text, {qsizetype(*location), qsizetype(*length)},
                      *paragraph ? SpeechPause::paragraph : SpeechPause::sentence, std::nullopt};
    if (plist_t heading = plist_dict_get_item(node, "heading")) {
        const std::optional<int> level = intOf(heading);
        if (!level)
            return std::nullopt;
        chunk.headingLevel = *level;
    }
    return chunk;
}

std::optional<QMap<int, QString>> printedOf(plist_t node)
{
    if (!isDict(node))
        return std::nullopt;
    QMap<int, QString> out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (!it)
        return out;
    bool good = true;
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        const QString name = key ? QString::fromUtf8(key) : QString();
        std::free(key);
        bool ok = false;
        const int index = name.toInt(&ok, 10);
        const std::optional<QString> text = stringOf(value);
        if (!ok || QString::number(index) != name || !text) {
            good = false;
            break;
        }
        out.insert(index, *text);
    }
    std::free(it);
    if (!good)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> BookCache::write(const ComposedBook &book)
{
    Plist entry(plist_new_dict());
    plist_dict_set_item(entry.get(), "format", integer(format));
    plist_dict_set_item(entry.get(), "title", string(book.title));
    plist_dict_set_item(entry.get(), "body", string(book.body));
    plist_dict_set_item(entry.get(), "text", string(book.text));

    plist_t chunks = plist_new_array();
    for (const SpeechChunk &c : book.chunks) {
        plist_t chunk = plist_new_dict();
        plist_dict_set_item(chunk, "text", string(c.text));
        plist_dict_set_item(chunk, "location", integer(c.sourceRange.start));
        plist_dict_set_item(chunk, "length", integer(c.sourceRange.length));
        plist_dict_set_item(chunk, "paragraph", plist_new_bool(c.pauseAfter == SpeechPause::paragraph));
        if (c.headingLevel)
            plist_dict_set_item(chunk, "heading", integer(*c.headingLevel));
        plist_array_append_item(chunks, chunk);
    }
    plist_dict_set_item(entry.get(), "chunks", chunks);
    plist_dict_set_item(entry.get(), "footnotes", runs(book.footnotes));
    plist_dict_set_item(entry.get(), "tables", runs(book.tables));

    plist_t pages = plist_new_array();
    for (int page : book.pages)
        plist_array_append_item(pages, integer(page));
    plist_dict_set_item(entry.get(), "pages", pages);

    plist_t printed = plist_new_dict();
    for (auto it = book.printed.cbegin(); it != book.printed.cend(); ++it)
        plist_dict_set_item(printed, QByteArray::number(it.key()).constData(), string(it.value()));
    plist_dict_set_item(entry.get(), "printed", printed);

    // QMap iterates in ascending key order. An empty picture is no picture: written, it would make
    // a file that cannot be read back, and the book would be built and stored again every time.
    plist_t pictures = plist_new_array();
    qint64 offset = 0;
    for (auto it = book.pictures.cbegin(); it != book.pictures.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        plist_t triple = pair(it.key(), offset);
        plist_array_append_item(triple, integer(it.value().size()));
        plist_array_append_item(pictures, triple);
        offset += it.value().size();
    }
    plist_dict_set_item(entry.get(), "pictures", pictures);

    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(entry.get(), &bin, &length);
    if (!bin || length == 0) {
        std::free(bin);
        return std::nullopt;
    }

    QByteArray out;
    out.reserve(8 + qsizetype(length) + offset);
    char size[8];
    qToLittleEndian<quint64>(length, size);
    out.append(size, 8);
    out.append(bin, qsizetype(length));
    plist_to_bin_free(bin);
    for (const QByteArray &png : book.pictures)
        out.append(png); // empty ones add nothing
    return out;
}

std::optional<ComposedBook> BookCache::read(const QByteArray &bytes)
{
    return decode(bytes, nullptr);
}

std::optional<ComposedBook> BookCache::decode(QByteArrayView bytes, const std::shared_ptr<const void> &mapping)
{
    if (bytes.size() < 8)
        return std::nullopt;
    const qint64 length = qint64(qFromLittleEndian<quint64>(bytes.constData()));
    if (length <= 0 || length > bytes.size() - 8 || length > std::numeric_limits<uint32_t>::max())
        return std::nullopt;

    plist_t decoded = nullptr;
    plist_from_bin(bytes.constData() + 8, uint32_t(length), &decoded);
    const Plist entry(decoded);
    if (!isDict(entry.get()))
        return std::nullopt;
    auto item = [&](const char *key) { return plist_dict_get_item(entry.get(), key); };

    const std::optional<qint64> version = integerOf(item("format"));
    const std::optional<QString> title = stringOf(item("title"));
    const std::optional<QString> body = stringOf(item("body"));
    const std::optional<QString> text = stringOf(item("text"));
    const std::optional<QList<ChunkRange>> footnotes = runsOf(item("footnotes"));
    const std::optional<QList<ChunkRange>> tables = runsOf(item("tables"));
    const std::optional<QList<qint64>> pages = integersOf(item("pages"));
    const std::optional<QMap<int, QString>> printed = printedOf(item("printed"));
    plist_t chunkList = item("chunks");
    plist_t pictureList = item("pictures");
    if (!version || !title || !body || !text || !footnotes || !tables || !pages || !printed || !isArray(chunkList)
        || !isArray(pictureList))
        return std::nullopt;
    if (*version != format)
        return std::nullopt;

    ComposedBook book{*title, *body, {}, *text, *footnotes, *tables, {}, *printed, {}, {mapping}};
    book.chunks.reserve(plist_array_get_size(chunkList));
    const bool chunksRead = eachItem(chunkList, [&](plist_t item) {
        std::optional<SpeechChunk> chunk = chunkOf(item);
        if (chunk)
            book.chunks.append(std::move(*chunk));
        return chunk.has_value();
    });
    if (!chunksRead || pages->size() != book.chunks.size())
        return std::nullopt;
    for (qint64 page : *pages) {
        if (page < std::numeric_limits<int>::min() || page > std::numeric_limits<int>::max())
            return std::nullopt;
        book.pages.append(int(page));
    }

    const qint64 rest = bytes.size() - 8 - length;
    const bool picturesRead = eachItem(pictureList, [&](plist_t item) {
        const std::optional<QList<qint64>> triple = integersOf(item);
        if (!triple || triple->size() != 3)
            return false;
        const qint64 key = (*triple)[0], offset = (*triple)[1], size = (*triple)[2];
        // Compared without adding, so that no sum can overflow.
        if (offset < 0 || size < 1 || offset > rest || size > rest - offset)
            return false;
        if (key < std::numeric_limits<int>::min() || key > std::numeric_limits<int>::max())
            return false;
        const char *picture = bytes.constData() + 8 + length + offset;
        book.pictures.insert(int(key), mapping ? QByteArray::fromRawData(picture, size) : QByteArray(picture, size));
        return true;
    });
    if (!picturesRead)
        return std::nullopt;
    return book;
}
