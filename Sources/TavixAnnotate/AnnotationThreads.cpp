#include "AnnotationThreads.h"

#include "Annotations.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfObject.h>

#include <QStringDecoder>
#include <QUuid>

#include <unordered_set>

namespace {

// Rich text longer than this counts as undecodable: a compressed bomb in one comment must not
// take the memory of the whole program when the file opens.
constexpr qsizetype richTextLimit = 4 << 20;

// Stream data as text: UTF-16 big-endian after FE FF, else UTF-8, else ISO Latin-1.
std::optional<QString> decodedText(const QByteArray &data)
{
    if (data.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        const QString text = utf16(QByteArrayView(data).sliced(2));
        if (utf16.hasError() || data.size() % 2 != 0)
            return std::nullopt;
        return text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data);
}

std::optional<QString> richTextOf(const PdfObject &rc)
{
    if (rc.kind() == PdfObject::Kind::string)
        return rc.text();
    if (rc.kind() != PdfObject::Kind::stream || rc.endsInImageCodec())
        return std::nullopt;
    try {
        if (const std::optional<QByteArray> data = rc.streamData(richTextLimit))
            return decodedText(*data);
    } catch (const PdfFailure &) {
    }
    return std::nullopt;
}

PdfObject annotsOf(const PdfDocument &document, int page) { return document.pageDictionary(page).value("Annots"); }

// The object numbers of a page's /Annots entries, in order.
std::vector<int> entryNumbers(const PdfDocument &document, int page)
{
    const PdfObject annots = annotsOf(document, page);
    std::vector<int> out;
    for (int i = 0, n = annots.count(); i < n; ++i)
        out.push_back(annots.at(i).objectNumber());
    return out;
}

// Replies by parent, for walking threads on one page: each parent's replies in the page's order.
class Tree {
public:
    Tree(const std::unordered_map<int, PdfAnnotationObject> &parentOf, const PdfDocument &document, int page)
    {
        std::unordered_map<int, int> parentByReply;
        for (const auto &[reply, parent] : parentOf)
            parentByReply.emplace(reply, parent.objectNumber());
        std::unordered_set<int> seen;
        for (int number : entryNumbers(document, page)) {
            const auto it = parentByReply.find(number);
            if (it != parentByReply.end() && seen.insert(number).second)
                m_children[it->second].push_back(number);
        }
    }
    const std::vector<int> &children(int number) const
    {
        static const std::vector<int> none;
        const auto it = m_children.find(number);
        return it == m_children.end() ? none : it->second;
    }

private:
    std::unordered_map<int, std::vector<int>> m_children;
};

} // namespace

AnnotationThreads::AnnotationThreads(const PdfDocument &document, const QString &path)
{
    for (int i = 0, n = document.pageCount(); i < n; ++i) {
        const PdfObject annots = annotsOf(document, i);
        for (int k = 0, count = annots.count(); k < count; ++k) {
            const PdfObject entry = annots.at(k);
            if (entry.objectNumber() > 0 && entry.value("Subtype").name() == "Popup")
                m_filePopups.insert(entry.objectNumber());
        }
    }
    readFile(document, path);
}

void AnnotationThreads::readFile(const PdfDocument &document, const QString &path)
{
    const int pageCount = document.pageCount();
    std::optional<PdfDocument> file;
    try {
        if (!path.isEmpty())
            file = PdfDocument::open(path);
    } catch (const PdfFailure &) {
    }
    if (!file || file->isLocked()) {
        for (int i = 0; i < pageCount; ++i)
            m_unreadPages.insert(i);
        return;
    }
    for (int i = 0; i < pageCount; ++i) {
        const PdfObject live = annotsOf(document, i);
        const int count = live.count();
        int dictionaries = 0;
        for (int j = 0; j < count; ++j)
            dictionaries += live.at(j).isDictionary() ? 1 : 0;
        const std::optional<QList<PdfObject>> raw = i < file->pageCount() ? rawAnnots(*file, i + 1) : std::nullopt;
        // Pair the j-th entries only when both are dictionaries of the same object: a file changed on
        // disk since the document was opened must not hand links to the wrong annotations.
        bool paired = raw && raw->size() == count;
        for (int j = 0; paired && j < count; ++j) {
            const PdfObject entry = live.at(j);
            paired = entry.isDictionary() && entry.objectNumber() == raw->at(j).objectNumber();
        }
        if (!paired) {
            if (dictionaries > 0)
                m_unreadPages.insert(i);
            continue;
        }
        std::unordered_map<int, int> firstIndex;
        for (int j = 0; j < count; ++j)
            firstIndex.emplace(raw->at(j).objectNumber(), j);
        for (int j = 0; j < count; ++j) {
            const PdfObject &entry = raw->at(j);
            const int number = entry.objectNumber();
            if (number <= 0)
                continue; // a dictionary written inside the array has no identity to keep
            if (std::optional<QString> text = richTextOf(entry.value("RC")))
                m_rich.insert_or_assign(number, std::move(*text));
            const PdfObject irt = entry.value("IRT");
            if (!irt.isDictionary())
                continue;
            const auto target = firstIndex.find(irt.objectNumber());
            if (target == firstIndex.end() || !irt.isSameObject(raw->at(target->second)))
                continue;
            const PdfAnnotationObject reply(document, number);
            m_parentOf.insert_or_assign(number, PdfAnnotationObject(document, irt.objectNumber()));
            m_keep.insert_or_assign(number, reply);
        }
    }
}

std::optional<QList<PdfObject>> AnnotationThreads::rawAnnots(const PdfDocument &document, int pageNumber)
{
    if (pageNumber < 1 || pageNumber > document.pageCount())
        return std::nullopt;
    const PdfObject page = document.pageDictionary(pageNumber - 1);
    if (!page.isDictionary())
        return std::nullopt;
    QList<PdfObject> out;
    const PdfObject annots = page.value("Annots");
    for (int i = 0, n = annots.count(); i < n; ++i) {
        PdfObject entry = annots.at(i);
        if (entry.isDictionary())
            out.append(std::move(entry));
    }
    return out;
}

QString AnnotationThreads::newMarker()
{
    return QStringLiteral("tavix-irt-") + QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128)).toLower();
}

bool AnnotationThreads::isShown(const PdfAnnotationObject &annotation)
{
    return annotation.isDisplayed()
        && !(annotation.dictionary().value("F").toInteger() & PdfAnnotation::hidden);
}

void AnnotationThreads::link(const PdfAnnotationObject &reply, const PdfAnnotationObject &parent)
{
    m_parentOf.insert_or_assign(reply.objectNumber(), parent);
    m_keep.insert_or_assign(reply.objectNumber(), reply);
    m_markers.insert_or_assign(reply.objectNumber(), newMarker());
}

void AnnotationThreads::hideIfAsked(const PdfAnnotationObject &reply)
{
    if (!m_hidesReplies || !isShown(reply))
        return;
    PdfAnnotationObject(reply).setDisplayed(false);
    m_hidden.insert_or_assign(reply.objectNumber(), reply);
}

bool AnnotationThreads::add(const PdfAnnotationObject &reply, const PdfAnnotationObject &parent)
{
    if (!Annotations::replyableSubtypes().contains(parent.dictionary().value("Subtype").name()))
        return false;
    const int page = parent.page();
    if (page < 0)
        return false;
    PdfAnnotationObject(reply).addTo(parent.document().page(page));
    link(reply, parent);
    m_created.insert_or_assign(reply.objectNumber(), reply);
    hideIfAsked(reply);
    return true;
}

std::optional<QString> AnnotationThreads::richText(const PdfAnnotationObject &annotation) const
{
    const auto it = m_rich.find(annotation.objectNumber());
    return it == m_rich.end() ? std::nullopt : std::optional<QString>(it->second);
}

bool AnnotationThreads::knowsRichText(const PdfAnnotationObject &annotation) const
{
    const int page = annotation.page();
    return page < 0 || !m_unreadPages.count(page) || isCreated(annotation);
}

void AnnotationThreads::setRichText(const std::optional<QString> &text, PdfAnnotationObject &annotation)
{
    annotation.setRichText(text);
    if (text)
        m_rich.insert_or_assign(annotation.objectNumber(), *text);
    else
        m_rich.erase(annotation.objectNumber());
}

bool AnnotationThreads::canRemove(const PdfAnnotationObject &annotation) const
{
    const int page = annotation.page();
    return page >= 0 && (isCreated(annotation) || !m_unreadPages.count(page));
}

std::optional<AnnotationThreads::Detached> AnnotationThreads::detach(const PdfAnnotationObject &annotation)
{
    if (!canRemove(annotation))
        return std::nullopt;
    const int rootPage = annotation.page();
    const PdfDocument document = annotation.document();
    Detached record;
    QList<PdfAnnotationObject> list = thread(annotation);
    list.prepend(annotation);
    for (const PdfAnnotationObject &a : list) {
        Detached::Item item{a, -1, std::nullopt, std::nullopt, false, false};
        const int page = a.page();
        item.page = page >= 0 ? page : rootPage;
        if (const auto parent = m_parentOf.find(a.objectNumber()); parent != m_parentOf.end())
            item.parent = parent->second;
        const PdfObject popup = a.dictionary().value("Popup");
        if (popup.isDictionary() && popup.objectNumber() > 0) {
            item.popup = PdfAnnotationObject(document, popup.objectNumber());
            item.filePopup = m_filePopups.count(popup.objectNumber()) > 0;
        }
        item.created = isCreated(a);
        record.items.push_back(std::move(item));
    }
    for (auto it = record.items.rbegin(); it != record.items.rend(); ++it)
        drop(*it);
    return record;
}

void AnnotationThreads::drop(const Detached::Item &item)
{
    PdfAnnotationObject annotation = item.annotation;
    const int number = annotation.objectNumber();
    if (m_hidden.erase(number))
        annotation.setDisplayed(true);
    m_created.erase(number);
    if (item.popup) {
        PdfAnnotationObject(*item.popup).detach();
        m_filePopups.erase(item.popup->objectNumber());
    }
    annotation.detach();
    m_parentOf.erase(number);
    m_keep.erase(number);
    m_markers.erase(number);
}

void AnnotationThreads::restore(const Detached &record)
{
    std::map<int, PdfPage> pages; // held, so that each is loaded once
    for (const Detached::Item &item : record.items) {
        PdfAnnotationObject annotation = item.annotation;
        auto held = pages.find(item.page);
        if (held == pages.end())
            held = pages.emplace(item.page, annotation.document().page(item.page)).first;
        const PdfPage &page = held->second;
        if (item.popup) {
            PdfAnnotationObject(*item.popup).addTo(page);
            if (item.filePopup)
                m_filePopups.insert(item.popup->objectNumber());
            annotation.addTo(page);
            annotation.setPopup(*item.popup);
        } else {
            annotation.addTo(page);
        }
        if (item.created)
            m_created.insert_or_assign(annotation.objectNumber(), annotation);
        if (item.parent) {
            link(annotation, *item.parent);
            hideIfAsked(annotation);
        }
    }
}

bool AnnotationThreads::remove(const PdfAnnotationObject &annotation) { return detach(annotation).has_value(); }

bool AnnotationThreads::isReply(const PdfAnnotationObject &annotation) const
{
    return m_parentOf.count(annotation.objectNumber()) > 0;
}

std::optional<PdfAnnotationObject> AnnotationThreads::parent(const PdfAnnotationObject &annotation) const
{
    const auto it = m_parentOf.find(annotation.objectNumber());
    return it == m_parentOf.end() ? std::nullopt : std::optional<PdfAnnotationObject>(it->second);
}

void AnnotationThreads::adopt(const PdfAnnotationObject &annotation)
{
    m_created.insert_or_assign(annotation.objectNumber(), annotation);
}

bool AnnotationThreads::isCreated(const PdfAnnotationObject &annotation) const
{
    return m_created.count(annotation.objectNumber()) > 0;
}

bool AnnotationThreads::isFilePopup(int objectNumber) const { return m_filePopups.count(objectNumber) > 0; }

std::vector<AnnotationThreads::Link> AnnotationThreads::pending() const
{
    std::vector<Link> out;
    for (const auto &[number, marker] : m_markers) {
        const auto reply = m_keep.find(number);
        const auto parent = m_parentOf.find(number);
        if (reply != m_keep.end() && parent != m_parentOf.end() && reply->second.page() >= 0)
            out.push_back(Link{reply->second, parent->second, marker});
    }
    return out;
}

QList<PdfAnnotationObject> AnnotationThreads::replies(const PdfAnnotationObject &annotation) const
{
    const int page = annotation.page();
    if (page < 0)
        return {};
    const PdfDocument document = annotation.document();
    const Tree tree(m_parentOf, document, page);
    QList<PdfAnnotationObject> out;
    for (int number : tree.children(annotation.objectNumber()))
        out.append(PdfAnnotationObject(document, number));
    return out;
}

QList<PdfAnnotationObject> AnnotationThreads::thread(const PdfAnnotationObject &annotation) const
{
    const int page = annotation.page();
    if (page < 0)
        return {};
    const PdfDocument document = annotation.document();
    const Tree tree(m_parentOf, document, page);
    // Depth first without recursion, so that a chain thousands deep cannot overflow the stack; the
    // seen set ends a cycle of links.
    std::unordered_set<int> seen{annotation.objectNumber()};
    std::vector<int> stack;
    auto pushChildren = [&](int number) {
        const std::vector<int> &children = tree.children(number);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    };
    pushChildren(annotation.objectNumber());
    QList<PdfAnnotationObject> out;
    while (!stack.empty()) {
        const int number = stack.back();
        stack.pop_back();
        if (!seen.insert(number).second)
            continue;
        out.append(PdfAnnotationObject(document, number));
        pushChildren(number);
    }
    return out;
}

void AnnotationThreads::setHidesReplies(bool hide)
{
    m_hidesReplies = hide;
    if (hide) {
        for (const auto &[number, reply] : m_keep)
            hideIfAsked(reply);
        return;
    }
    for (auto &[number, reply] : m_hidden)
        reply.setDisplayed(true);
    m_hidden.clear();
}

std::vector<PdfAnnotationObject> AnnotationThreads::showHidden()
{
    std::vector<PdfAnnotationObject> shown;
    for (auto &[number, reply] : m_hidden) {
        reply.setDisplayed(true);
        shown.push_back(reply);
    }
    return shown;
}

void AnnotationThreads::hideAgain(const std::vector<PdfAnnotationObject> &shown) noexcept
{
    for (PdfAnnotationObject reply : shown) {
        try {
            if (reply.page() >= 0)
                reply.setDisplayed(false);
        } catch (const PdfFailure &) {
            // The reply stays shown; the save it framed has already happened.
        }
    }
}
