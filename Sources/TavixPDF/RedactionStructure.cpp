// Steps 1 to 6 of the check: the copy's file structure, read with our own reader.
#include "RedactionChecks.h"

#include "FailureText.h"

#include <QSet>

namespace Redaction {

namespace {

// A value that is, or refers to, a dictionary.
std::optional<PDFBytes::Dict> dictionaryAt(const PDFBytes::Document &copy, const std::optional<PDFBytes::Value> &value)
{
    if (!value)
        return std::nullopt;
    if (const auto ref = value->ref())
        return copy.object(ref->number).value.dict();
    return value->dict();
}

// The first key, in the dictionary's order, that is not allowed.
std::optional<QString> strayKey(const PDFBytes::Dict &dict, const QStringList &allowed)
{
    for (const PDFBytes::Pair &pair : dict.pairs)
        if (!allowed.contains(pair.first))
            return pair.first;
    return std::nullopt;
}

// Depth first in file order, with an explicit stack so that long chains of references cannot
// exhaust the call stack.
void checkReachable(const PDFBytes::Document &copy)
{
    QSet<qint64> reached;
    QList<PDFBytes::Value> stack{PDFBytes::Value::dictionary(copy.trailer())};
    while (!stack.isEmpty()) {
        const PDFBytes::Value value = stack.takeLast();
        if (const auto array = value.array()) {
            for (qsizetype i = array->size() - 1; i >= 0; --i)
                stack.append(array->at(i));
        } else if (const auto dict = value.dict()) {
            for (qsizetype i = dict->pairs.size() - 1; i >= 0; --i)
                stack.append(dict->pairs.at(i).second);
        } else if (const auto ref = value.ref()) {
            const bool first = !reached.contains(ref->number);
            reached.insert(ref->number);
            if (first && copy.offsets().count(ref->number))
                stack.append(copy.object(ref->number).value);
        }
    }
    QStringList unreachable;
    for (const auto &[number, entry] : copy.offsets()) {
        if (!reached.contains(number))
            unreachable.append(QString::number(number));
        if (unreachable.size() == 5)
            break;
    }
    if (!unreachable.isEmpty())
        throw Failure::leak(QStringLiteral("objects [") + unreachable.join(QStringLiteral(", "))
                            + QStringLiteral("] are in the file but not part of the document"));
}

} // namespace

Failure notChecked(const PDFBytes::Failure &failure)
{
    return Failure::leak(QStringLiteral("the copy could not be checked (") + FailureText::of(failure) + QLatin1Char(')'));
}

PDFBytes::Document plainRevision(const QByteArray &copy)
{
    try {
        return PDFBytes::Document(copy);
    } catch (const PDFBytes::Failure &failure) {
        throw Failure::leak(QStringLiteral("the copy is not a single plain revision (") + FailureText::of(failure)
                            + QLatin1Char(')'));
    }
}

void checkObjects(const PDFBytes::Document &copy)
{
    static const QStringList catalogKeys = {"Type", "Pages", "Version"};
    static const QStringList trailerKeys = {"Size", "Root", "Info", "ID"};
    static const QStringList infoKeys = {"Producer", "CreationDate", "ModDate"};

    checkReachable(copy);
    const auto catalog = dictionaryAt(copy, copy.trailer().get(QStringLiteral("Root")));
    if (!catalog)
        throw Failure::leak(QStringLiteral("no catalog"));
    if (const auto key = strayKey(*catalog, catalogKeys))
        throw Failure::leak(QStringLiteral("the copy still has /") + *key);
    if (const auto key = strayKey(copy.trailer(), trailerKeys))
        throw Failure::leak(QStringLiteral("the copy still has /") + *key + QStringLiteral(" in its trailer"));
    if (const auto info = dictionaryAt(copy, copy.trailer().get(QStringLiteral("Info"))))
        if (const auto key = strayKey(*info, infoKeys))
            throw Failure::leak(QStringLiteral("the copy still has document information (/") + *key + QLatin1Char(')'));
}

} // namespace Redaction
