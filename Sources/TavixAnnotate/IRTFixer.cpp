/*
 * Replaces reply markers in the bytes of a written PDF with references to the parent objects,
 * keeping the length of the data unchanged. fix() drives the work on its own copy: it collects the
 * offsets of the markers and of every /NM, then for each link finds the object whose /NM carries
 * the parent's name and writes that reference over the marker. The object number comes from
 * scanning backwards from the /NM to the nearest object header. Markers that no link claimed
 * become null at the end, and anything unsettled is thrown as a Failure.
 */
#include "IRTFixer.h"

#include <QHash>
#include <QSet>

#include <cstring>

namespace IRTFixer {
namespace {

using Failure = AnnotationSaver::Failure;

constexpr QByteArrayView markerPrefix("(tavix-irt-");
// The prefix takes 11 bytes including its parenthesis, then come 32 more and the closing
// parenthesis: 11 + 32 + 1 = 44.
constexpr qsizetype literalLength = 44; // "(" + 42 characters + ")"

bool isWhite(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// A negative or too large offset gives false, so callers may subtract from a position near the
// start without checking it first.
bool at(QByteArrayView bytes, qsizetype offset, QByteArrayView what)
{
    return offset >= 0 && offset + what.size() <= bytes.size()
        && std::memcmp(bytes.data() + offset, what.data(), size_t(what.size())) == 0;
}

// Whether the literal starting at `k` is the value of an /IRT key: "/IRT", optional white space,
// the literal. A literal inside another string has its parenthesis escaped, so it never is.
bool isIRTValue(QByteArrayView bytes, qsizetype k)
{
    qsizetype p = k - 1;
    while (p >= 0 && isWhite(bytes[p]))
        --p;
    // `p` is now the last byte before the white space, so a four-byte key would start at p - 3.
    return at(bytes, p - 3, "/IRT");
}

bool isMarkerLiteral(QByteArrayView bytes, qsizetype k)
{
    // The length test comes first because it guards the read of the closing parenthesis. A
    // preceding backslash means the parenthesis is escaped inside another string.
    if (k + literalLength > bytes.size() || (k > 0 && bytes[k - 1] == '\\') || bytes[k + literalLength - 1] != ')')
        return false;
    for (qsizetype i = k + markerPrefix.size(); i < k + literalLength - 1; ++i)
        if (!isLowerHex(bytes[i]))
            return false;
    return true;
}

// Right-aligns `reference` in spaces over the `length` bytes at `k`.
void overwrite(QByteArray &bytes, qsizetype k, qsizetype length, const QByteArray &reference)
{
    char *out = bytes.data() + k;
    // The reference must not be longer than `length`, or the subtraction goes negative. Over 44
    // bytes, "12 0 R" becomes 38 spaces followed by its 6 bytes.
    std::memset(out, ' ', size_t(length - reference.size()));
    std::memcpy(out + length - reference.size(), reference.constData(), size_t(reference.size()));
}

// The parent's object among the /NM occurrences found once for the whole file.
QByteArray objectRefAmong(const QString &name, QByteArrayView bytes, const QList<qsizetype> &nmOffsets)
{
    const QByteArray utf8 = name.toUtf8();
    const QByteArray patterns[] = {"/NM (" + utf8 + ')', "/NM(" + utf8 + ')'};
    // Hits are counted by object, so a name matched twice within one object is still unambiguous.
    QSet<QByteArray> objects;
    QByteArray first;
    for (const QByteArray &pattern : patterns)
        for (qsizetype offset : nmOffsets)
            if (at(bytes, offset, pattern))
                if (const auto object = enclosingObject(offset, bytes)) {
                    if (objects.isEmpty())
                        first = *object;
                    objects.insert(*object);
                }
    if (objects.isEmpty())
        throw Failure{Failure::Kind::parentNotFound, name};
    if (objects.size() > 1)
        throw Failure{Failure::Kind::parentAmbiguous, name};
    return first;
}

} // namespace

QList<qsizetype> find(QByteArrayView needle, QByteArrayView haystack)
{
    QList<qsizetype> offsets;
    // An empty needle matches at every position without advancing, so the loop below would never
    // end.
    if (needle.isEmpty())
        return offsets;
    for (qsizetype k = haystack.indexOf(needle); k >= 0; k = haystack.indexOf(needle, k + needle.size()))
        offsets.append(k);
    return offsets;
}

std::optional<QByteArray> enclosingObject(qsizetype position, QByteArrayView bytes)
{
    // Starting at most three bytes before the end leaves room for "obj"; data shorter than that
    // skips the loop and gives none.
    for (qsizetype p = std::min(position, bytes.size() - 3); p >= 0; --p) {
        if (!at(bytes, p, "obj"))
            continue;
        // Rejects longer words such as "object"; the keyword must end the data or be followed by
        // white space or "<".
        if (p + 3 < bytes.size() && !isWhite(bytes[p + 3]) && bytes[p + 3] != '<')
            continue;
        if (p == 0)
            return std::nullopt;
        if (p >= 3 && at(bytes, p - 3, "endobj")) {
            if (p == 3 || isWhite(bytes[p - 4]))
                return std::nullopt;
            continue;
        }
        if (!isWhite(bytes[p - 1]))
            continue;
        // The header is read from right to left: for "12 0 obj" the generation "0" is taken first,
        // then the number "12", and the result is "12 0 R".
        qsizetype q = p - 1;
        while (q >= 0 && isWhite(bytes[q]))
            --q;
        const qsizetype generationEnd = q + 1;
        while (q >= 0 && isDigit(bytes[q]))
            --q;
        const qsizetype generationStart = q + 1;
        if (generationStart == generationEnd || q < 0 || !isWhite(bytes[q]))
            continue;
        while (q >= 0 && isWhite(bytes[q]))
            --q;
        const qsizetype numberEnd = q + 1;
        while (q >= 0 && isDigit(bytes[q]))
            --q;
        const qsizetype numberStart = q + 1;
        if (numberStart == numberEnd || (q >= 0 && !isWhite(bytes[q])))
            continue;
        return bytes.sliced(numberStart, numberEnd - numberStart).toByteArray() + ' '
             + bytes.sliced(generationStart, generationEnd - generationStart).toByteArray() + " R";
    }
    return std::nullopt;
}

QByteArray objectRef(const QString &name, QByteArrayView bytes)
{
    return objectRefAmong(name, bytes, find("/NM", bytes));
}

void neutralizeStaleMarkers(QByteArray &bytes)
{
    // The offsets are gathered before anything is written and stay right because each overwrite
    // keeps the length.
    for (qsizetype k : find(markerPrefix, bytes))
        if (isMarkerLiteral(bytes, k) && isIRTValue(bytes, k))
            overwrite(bytes, k, literalLength, "null");
}

QByteArray fix(const QByteArray &data, const QList<Link> &links)
{
    QByteArray bytes = data;
    bytes.detach();
    // Every marker literal standing as an /IRT value, by its text, and every /NM, found once.
    QHash<QByteArray, QList<qsizetype>> literals;
    for (qsizetype k : find(markerPrefix, bytes))
        if (k + literalLength <= bytes.size() && bytes[k + literalLength - 1] == ')' && isIRTValue(bytes, k))
            literals[bytes.sliced(k + 1, literalLength - 2)].append(k);
    // These offsets serve all links, which works only because replacing a marker moves no byte.
    const QList<qsizetype> nmOffsets = find("/NM", bytes);

    for (const Link &link : links) {
        const QByteArray literal = '(' + link.marker.toUtf8() + ')';
        QList<qsizetype> found;
        // Markers of the usual shape are looked up in the table; one of another length or prefix
        // needs its own search through the bytes.
        if (literal.size() == literalLength && literal.startsWith(markerPrefix))
            found = literals.value(literal.sliced(1, literalLength - 2));
        else
            for (qsizetype k : find(literal, bytes))
                if (isIRTValue(bytes, k))
                    found.append(k);
        if (found.isEmpty())
            throw Failure{Failure::Kind::markerNotFound, link.marker};
        const QByteArray reference = objectRefAmong(link.parentName, bytes, nmOffsets);
        // A longer reference would run over the bytes after the literal.
        if (reference.size() > literal.size())
            throw Failure{Failure::Kind::notInPlace, link.marker};
        for (qsizetype k : found)
            overwrite(bytes, k, literal.size(), reference);
    }
    // Runs last, when the links' own markers are already references and only unclaimed ones can
    // remain.
    neutralizeStaleMarkers(bytes);
    return bytes;
}

// Characters in this set need no escaping in a PDF literal string and are one byte each in UTF-8,
// so a name made of them can be matched byte for byte by objectRef().
bool isPlain(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text.toUtf8())
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '.' || c == ':' || c == '_'))
            return false;
    return true;
}

} // namespace IRTFixer
