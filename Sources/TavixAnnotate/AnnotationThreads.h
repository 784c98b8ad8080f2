#pragma once

#include <Pdf/PdfAnnotation.h>

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class PdfDocument;
class PdfObject;

// The reply threads of one open PDF: which annotation answers which (/IRT), read from the file by
// an independent second open and paired with the open document's annotations by object number,
// plus the replies made since, each with a marker that stands in for its link until a save writes
// it. Also knows the rich texts (/RC), the popups that came from the file, the pages that could not
// be paired, and the replies it keeps off the pages. Annotations are known by object number.
// GUI thread. The engine's failures (PdfFailure) pass through.
class AnnotationThreads {
public:
    // A removed thread: root first, then every reply below it depth first.
    struct Detached {
        struct Item {
            PdfAnnotationObject annotation;
            int page = -1; // the root's page when the annotation was on none
            std::optional<PdfAnnotationObject> parent;
            std::optional<PdfAnnotationObject> popup;
            bool filePopup = false;
            bool created = false;
        };
        std::vector<Item> items;
        const PdfAnnotationObject &root() const { return items.front().annotation; }
    };
    // A link the next save writes.
    struct Link {
        PdfAnnotationObject reply;
        PdfAnnotationObject parent;
        QString marker;
    };

    AnnotationThreads() = default;
    // Reads the links, rich texts and popups of `document`, whose file is `path`.
    AnnotationThreads(const PdfDocument &document, const QString &path);

    // Puts `reply` on its parent's page as its reply; false, changing nothing, when the parent
    // takes no replies or is on no page.
    bool add(const PdfAnnotationObject &reply, const PdfAnnotationObject &parent);

    std::optional<QString> richText(const PdfAnnotationObject &annotation) const;
    // False when the file may hold rich text for the annotation that was not read.
    bool knowsRichText(const PdfAnnotationObject &annotation) const;
    // Sets or (with none) removes the annotation's /RC.
    void setRichText(const std::optional<QString> &text, PdfAnnotationObject &annotation);

    bool canRemove(const PdfAnnotationObject &annotation) const;
    // Takes the annotation off its page with every reply below it and their popups; none, changing
    // nothing, when it may not be removed.
    std::optional<Detached> detach(const PdfAnnotationObject &annotation);
    // Puts a detached thread back: the same objects, popups before their annotations, every
    // reply with a new marker.
    void restore(const Detached &record);
    bool remove(const PdfAnnotationObject &annotation);

    bool isReply(const PdfAnnotationObject &annotation) const;
    std::optional<PdfAnnotationObject> parent(const PdfAnnotationObject &annotation) const;
    // Counts the annotation as made since the document was opened.
    void adopt(const PdfAnnotationObject &annotation);
    bool isCreated(const PdfAnnotationObject &annotation) const;
    // Whether popup `objectNumber` came from the file (and was not removed since).
    bool isFilePopup(int objectNumber) const;

    // The links of replies made or restored since opening that are still on a page.
    std::vector<Link> pending() const;
    // Pages whose annotations could not be paired with the file.
    const std::set<int> &unreadPages() const { return m_unreadPages; }
    // The direct replies of an annotation, in its page's order.
    QList<PdfAnnotationObject> replies(const PdfAnnotationObject &annotation) const;
    // Every reply below an annotation, depth first; each once, also where links form a cycle.
    QList<PdfAnnotationObject> thread(const PdfAnnotationObject &annotation) const;

    bool hidesReplies() const { return m_hidesReplies; }
    // Acts on every call: true hides every shown reply, false shows every reply hidden here.
    void setHidesReplies(bool hide);
    // Runs `work` with the hidden replies shown and hides them again afterwards, also when it throws.
    template <class Work> decltype(auto) withRepliesShown(Work &&work);

    // The dictionaries of the /Annots array of page `pageNumber` (1-based) of `document`, other
    // entries skipped: empty without /Annots, none without such a page.
    static std::optional<QList<PdfObject>> rawAnnots(const PdfDocument &document, int pageNumber);
    // "tavix-irt-" and the 32 lower-case hexadecimal digits of a fresh UUID.
    static QString newMarker();
    // Whether an annotation is drawn: neither kept off the page by the engine nor flagged hidden.
    static bool isShown(const PdfAnnotationObject &annotation);

private:
    void readFile(const PdfDocument &document, const QString &path);
    void link(const PdfAnnotationObject &reply, const PdfAnnotationObject &parent);
    void hideIfAsked(const PdfAnnotationObject &reply);
    void drop(const Detached::Item &item);
    std::vector<PdfAnnotationObject> showHidden();
    void hideAgain(const std::vector<PdfAnnotationObject> &shown) noexcept;

    std::unordered_map<int, PdfAnnotationObject> m_parentOf;
    std::unordered_map<int, PdfAnnotationObject> m_keep;
    std::map<int, QString> m_markers;
    std::set<int> m_filePopups;
    std::set<int> m_unreadPages;
    std::map<int, PdfAnnotationObject> m_hidden;
    std::unordered_map<int, PdfAnnotationObject> m_created;
    std::unordered_map<int, QString> m_rich;
    bool m_hidesReplies = false;
};

template <class Work> decltype(auto) AnnotationThreads::withRepliesShown(Work &&work)
{
    struct Rehide {
        AnnotationThreads &threads;
        std::vector<PdfAnnotationObject> shown;
        ~Rehide() { threads.hideAgain(shown); }
    } rehide{*this, showHidden()};
    return std::forward<Work>(work)();
}
