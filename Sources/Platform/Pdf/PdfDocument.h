#pragma once

#include "PdfObject.h"
#include "PdfOutline.h"
#include "PdfPage.h"

#include <Foundation/FileIdentity.h>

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
    // `alone`: the document's engine takes no lock that another document's takes, so that threads
    // each reading a document of their own never wait on one another. Nothing of such a document
    // may meet another one: no page appended from it or into it.
    enum class Engine { shared, alone };
    static PdfDocument open(const QString &path, Engine engine = Engine::shared);
    static PdfDocument fromBytes(const QByteArray &bytes);

    QString path() const; // empty for a document made from bytes
    // The file the engine reads from, as it is now: the one opened, even after its name was
    // given to another file or removed. None for a document made from bytes.
    std::optional<Files::Identity> sourceIdentity(Files::Identity::Digest when = Files::Identity::Digest::now) const;
    // A new document over that same file (not over whatever the path names now); a document made
    // from bytes opens its path, as open does.
    PdfDocument openAgain() const;
    // The file at `path` opened again by a caller that has made sure it is still the very file
    // `checked` was opened from (same file, size and time): the page tree `checked` has walked is
    // taken over rather than walked again, unless it had to be mended or the file's table of
    // objects differs. Otherwise as open. Throws as open does.
    static PdfDocument reopen(const QString &path, const PdfDocument &checked, Engine engine = Engine::shared);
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
    // Page `index`'s boxes and rotation as page(index).geometry() gives them, read from its
    // dictionary without loading the page.
    PdfPageGeometry pageGeometry(int index) const;

    // A new document in memory without pages.
    static PdfDocument create();
    // Appends a copy of `page`, a page of another document: its content, resources, boxes,
    // rotation and annotations with all they reach, objects shared between pages copied once.
    // The copy brings no other page along: a reference to a page of the source (a link's
    // destination, an annotation's /P) leads to that page's copy once it is appended, and to
    // nothing otherwise. Its resources list only the drawings (XObjects) its content shows; a
    // form drawn without resources of its own keeps the page's. With `standsFor` (a page of
    // another document), references to that page lead to this copy as well.
    // A link's destination given by name is copied as the explicit destination the name stands
    // for; a link whose name the source does not define is left out.
    void append(const PdfPage &page, const std::optional<PdfPage> &standsFor = std::nullopt);
    // The annotations of `page`, a page of another document, are kept out of every page appended
    // afterwards: a reply to one of them, and that reply's pop-up, is left out with it.
    void leaveOut(const PdfPage &page);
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

    // How much of the file the engine holds, for checks of how much a call reads: the objects it
    // has parsed so far, and the most pieces one cross-reference section is kept in (every lookup
    // of an object walks them one by one).
    struct Reading {
        int objectsParsed = 0;
        int mostSubsections = 0;
    };
    Reading reading() const;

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
