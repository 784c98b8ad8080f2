#pragma once

#include "PdfObject.h"
#include "PdfOutline.h"
#include "PdfPage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>

// An open PDF document. A cheap handle: copies refer to the same document. Usable from any
// thread (calls are serialised per document). Throws PdfFailure.
class PdfDocument {
public:
    static PdfDocument open(const QString &path);
    static PdfDocument fromBytes(const QByteArray &bytes);

    QString path() const; // empty for a document made from bytes
    // Whether both handles refer to the one open document (not merely to the same file).
    bool isSameDocument(const PdfDocument &other) const { return m_core == other.m_core; }
    bool isEncrypted() const;
    bool isLocked() const;
    // Unlocks with the user or owner password; false, and still locked, for a wrong one.
    bool unlock(const QString &password);
    // True when the engine had to rebuild the file's cross-reference table to open it, or to
    // count the pages of a page tree that counts them wrong.
    bool wasRepaired() const;

    int pageCount() const; // 0 while locked
    PdfPage page(int index) const;

    QList<PdfOutlineItem> outline() const;
    // Each page's label as a viewer shows it: from /PageLabels, else "1" … "n".
    QStringList pageLabels() const;

    // The whole document as a full save: one classic cross-reference table, no object streams,
    // not incremental, not linearised, not encrypted. Objects that nothing in the document refers
    // to (an annotation taken off its page) are left out; no object is renumbered.
    QByteArray write() const;
    // The same save keeping the file's own encryption: method, permissions and passwords.
    QByteArray save() const;
    // A new document in memory holding a copy of every page (not encrypted, no path).
    PdfDocument copy() const;

    // Page `index`'s dictionary, without loading the page (which draws missing appearances).
    PdfObject pageDictionary(int index) const;

    // A new document in memory without pages.
    static PdfDocument create();
    // Appends a copy of `page`, a page of another document: its content, resources, boxes,
    // rotation and annotations with all they reach, objects shared between pages copied once.
    // The copy brings no other page along: a reference to a page of the source (a link's
    // destination, an annotation's /P) leads to that page's copy once it is appended, and to
    // nothing otherwise. Its resources list only the drawings (XObjects) its content shows; a
    // form drawn without resources of its own keeps the page's. With `standsFor` (a page of
    // another document), references to that page lead to this copy as well.
    void append(const PdfPage &page, const std::optional<PdfPage> &standsFor = std::nullopt);
    // Stores every stream whose data as stored holds `bytes` encoded afresh (content compressed
    // anew; else Flate, or for data that does not compress ASCII85, over its filters), so that
    // the written file no longer holds them.
    // Answers how many streams changed.
    int reencodeStreamsHolding(const QByteArray &bytes);

    PdfObject trailer() const;
    PdfObject catalog() const;
    // Object `number` of the file; throws noSuchObject outside the cross-reference table.
    PdfObject object(int number) const;

    // Told the index of a page after every change of its annotations (see PdfAnnotationObject),
    // on the thread that made the change, and `allPages` once the document is unlocked (its pages
    // can be read only from then on). The id is for removeChangeListener.
    static constexpr int allPages = -1;
    int addChangeListener(std::function<void(int page)> listener) const;
    void removeChangeListener(int id) const;

    // Keeps every other thread off the document while it lives; this thread's calls go on.
    class Hold {
    public:
        explicit Hold(const PdfDocument &document);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        std::shared_ptr<PdfEngine::DocumentCore> m_core;
    };

private:
    friend class PdfAnnotationObject;
    explicit PdfDocument(std::shared_ptr<PdfEngine::DocumentCore> core);
    // Throws unless page `index` can be read.
    void checkPage(int index) const;
    std::shared_ptr<PdfEngine::DocumentCore> m_core;
};
