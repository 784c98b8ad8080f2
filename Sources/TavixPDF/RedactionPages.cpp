// Step 8 of the check: what each page of the copy carries and draws.
#include "RedactionChecks.h"

#include "RedactionContent.h"

namespace Redaction {

namespace {

// A value that is, or refers to, a dictionary; else an empty one.
PDFBytes::Dict dictionaryOrEmpty(const PDFBytes::Document &copy, const std::optional<PDFBytes::Value> &value)
{
    const auto resolved = copy.resolve(value);
    const auto dict = resolved ? resolved->dict() : std::nullopt;
    return dict ? *dict : PDFBytes::Dict();
}

QString onPage(int index, const QString &text)
{
    return QStringLiteral("page ") + QString::number(qint64(index) + 1) + QLatin1Char(' ') + text;
}

bool isSinglePicture(const PDFBytes::Document &copy, const PDFBytes::Dict &xobjects)
{
    if (xobjects.pairs.size() != 1)
        return false;
    const auto ref = xobjects.pairs.first().second.ref();
    if (!ref)
        return false;
    const auto dict = copy.object(ref->number).value.dict();
    const auto subtype = dict ? dict->get(QStringLiteral("Subtype")) : std::nullopt;
    return subtype && subtype->nameValue() == QStringLiteral("Image");
}

void checkMarkedPage(int index, const PDFBytes::Page &page, const PDFBytes::Dict &resources,
                     const PDFBytes::Dict &xobjects, const Operators &census, const PDFBytes::Document &copy)
{
    static const QStringList forbiddenKeys = {"Annots", "Thumb", "Metadata", "PieceInfo", "AA", "B", "StructParents"};
    static const QStringList forbiddenResources = {"Pattern", "Shading", "Properties"};

    for (const QString &key : forbiddenKeys)
        if (page.dict.contains(key))
            throw Failure::leak(onPage(index, QStringLiteral("still has /") + key));
    if (!isSinglePicture(copy, xobjects))
        throw Failure::leak(onPage(index, QStringLiteral("is not a single picture")));
    for (const QString &kind : forbiddenResources) {
        const auto value = copy.resolve(resources.get(kind));
        const auto dict = value ? value->dict() : std::nullopt;
        if (dict && !dict->pairs.isEmpty())
            throw Failure::leak(onPage(index, QStringLiteral("carries /") + kind));
    }
    if (census.unreadable)
        throw Failure::leak(onPage(index, QStringLiteral("has content that cannot be read")));
    if (census.counts.value(QStringLiteral("Do")) != 1)
        throw Failure::leak(onPage(index, QStringLiteral("draws more than its picture")));
    if (census.showsText() && !census.textIsInvisible())
        throw Failure::leak(onPage(index, QStringLiteral("has visible text")));
    if (census.paints())
        throw Failure::leak(onPage(index, QStringLiteral("has drawing on top of its picture")));
}

void checkKeptPage(int index, const PDFBytes::Dict &xobjects, const Operators &census)
{
    if (census.unreadable)
        throw Failure::leak(onPage(index, QStringLiteral("has content that cannot be read")));
    for (const PDFBytes::Pair &pair : xobjects.pairs)
        if (!census.drawn.contains(pair.first))
            throw Failure::leak(onPage(index, QStringLiteral("carries a drawing (/") + pair.first
                                                  + QStringLiteral(") it does not show")));
}

} // namespace

void checkPages(const PDFBytes::Document &copy, const QList<PDFBytes::Page> &pages, const Marks &marks)
{
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PDFBytes::Page &page = pages.at(i);
        const PDFBytes::Dict resources = dictionaryOrEmpty(copy, page.inherited.get(QStringLiteral("Resources")));
        const PDFBytes::Dict xobjects = dictionaryOrEmpty(copy, resources.get(QStringLiteral("XObject")));
        const Operators census(contents(page.dict, copy));
        const int index = int(i);
        if (marks.count(index))
            checkMarkedPage(index, page, resources, xobjects, census, copy);
        else
            checkKeptPage(index, xobjects, census);
    }
}

} // namespace Redaction
