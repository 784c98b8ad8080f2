// Reply threads read from the file, replies added, threads detached and restored, replies hidden.
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixAnnotate/Annotations.h>

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The annotation on page `page` whose /Contents or /NM is `text`.
PdfAnnotationObject find(const PdfDocument &doc, int page, const QString &text)
{
    // The first match in page order wins, so a text that occurs twice on a page finds the earlier
    // annotation.
    for (const PdfAnnotation &a : doc.page(page).annotations())
        if (a.contents == text || a.name == text)
            return PdfAnnotationObject(doc, a.objectNumber);
    // Throwing ends the test with the missing text in its report, instead of going on with an
    // object that stands for nothing.
    throw std::runtime_error("no annotation " + text.toStdString());
}

// The object numbers of a page's /Annots entries, of every kind.
QList<int> entries(const PdfDocument &doc, int page)
{
    // Read from the page dictionary rather than from annotations(), in the order of the array.
    // Popups appear here as entries of their own, which the detach and restore tests depend on.
    const PdfObject annots = doc.pageDictionary(page).value("Annots");
    QList<int> out;
    for (int i = 0; i < annots.count(); ++i)
        out.append(annots.at(i).objectNumber());
    return out;
}

// Tests compare object numbers because these identify an annotation through detaching and
// restoring, and print readably when an expectation fails.
QList<int> numbers(const QList<PdfAnnotationObject> &list)
{
    QList<int> out;
    for (const PdfAnnotationObject &a : list)
        out.append(a.objectNumber());
    return out;
}

// Turns "no parent" into an empty optional, so one EXPECT_EQ covers both a missing parent and a
// wrong one.
std::optional<int> parentNumber(const AnnotationThreads &threads, const PdfAnnotationObject &a)
{
    const std::optional<PdfAnnotationObject> parent = threads.parent(a);
    return parent ? std::optional<int>(parent->objectNumber()) : std::nullopt;
}

// The order of the members matters: doc is constructed first, because the initializer of threads
// uses it. The threads also get the fixture's path, since they read the file themselves besides
// working on the open document.
struct Opened {
    PdfDocument doc;
    AnnotationThreads threads;
    explicit Opened(const char *name) : doc(openFixture(name)), threads(doc, fixture(name)) {}
};

// The reply is only made here, not placed: its page() stays -1 until AnnotationThreads::add puts
// it on its parent's page. The fixed author and clock keep the result the same from run to run.
PdfAnnotationObject newReply(const PdfDocument &doc, const PdfAnnotationObject &parent, const QString &text)
{
    return Annotations::reply(doc, parent, text, QStringLiteral("Ada"), testClock());
}

} // namespace

TEST(AnnotationThreads, ReadsLinksPopupsAndRichTextsOfAFile)
{
    Opened f("annotations.pdf");
    const PdfAnnotationObject highlight = find(f.doc, 0, "highlight-1"), reply = find(f.doc, 0, "reply-1"),
                              note = find(f.doc, 0, "note-1");
    EXPECT_TRUE(f.threads.unreadPages().empty());
    EXPECT_TRUE(f.threads.isReply(reply));
    EXPECT_FALSE(f.threads.isReply(highlight));
    EXPECT_EQ(parentNumber(f.threads, reply), highlight.objectNumber());
    // replies() gives direct answers only, thread() every descendant. With a single reply the two
    // lists are equal; the test with "reply 1a" tells them apart.
    EXPECT_EQ(numbers(f.threads.replies(highlight)), QList<int>{reply.objectNumber()});
    EXPECT_EQ(numbers(f.threads.thread(highlight)), QList<int>{reply.objectNumber()});
    EXPECT_TRUE(f.threads.replies(note).isEmpty());
    // The popup is asked for by its own number, taken from the note that owns it. The note's
    // number must not count as one.
    EXPECT_TRUE(f.threads.isFilePopup(note.read().popupNumber));
    EXPECT_FALSE(f.threads.isFilePopup(note.objectNumber()));
    // Links read from the file are not pending: the file holds them already.
    EXPECT_TRUE(f.threads.pending().empty());
    EXPECT_TRUE(f.threads.canRemove(note));
    // Known and empty: the file was read and the note has no rich text. On an unread page
    // richText() is empty too, and only knowsRichText() tells the two cases apart.
    EXPECT_TRUE(f.threads.knowsRichText(note));
    EXPECT_EQ(f.threads.richText(note), std::nullopt);
}

TEST(AnnotationThreads, RichTextInEveryFormTheFileHoldsIt)
{
    Opened f("replies.pdf");
    // An empty `rich` stands for a text that is there but cannot be decoded.
    const struct {
        const char *contents;
        std::optional<QString> rich;
    } rows[] = {
        {"as a string", QStringLiteral("<p>as a string</p>")},
        {"utf-16", QStringLiteral("<p>Grüße €</p>")},
        {"utf-8", QStringLiteral("<p>naïve</p>")},
        {"latin-1", QStringLiteral("<p>Grüße</p>")},
        {"jpeg", std::nullopt},
        // Inflates past the bound: counted as undecodable, read no further.
        {"bomb", std::nullopt},
        {"a reply", QStringLiteral("<p>a reply</p>")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.contents);
        const PdfAnnotationObject a = find(f.doc, 0, QString::fromUtf8(row.contents));
        EXPECT_EQ(f.threads.richText(a), row.rich);
        // Holds for the "jpeg" and "bomb" rows as well: a text that failed to decode still counts
        // as known, unlike one on an unread page.
        EXPECT_TRUE(f.threads.knowsRichText(a));
    }
    EXPECT_EQ(parentNumber(f.threads, find(f.doc, 0, "a reply")), find(f.doc, 0, "as a string").objectNumber());
}

TEST(AnnotationThreads, PagesThatCannotBePairedOrLinkElsewhere)
{
    Opened f("replies.pdf");
    // Page 2 holds an entry that is no dictionary: nothing of it is read, and nothing from the file
    // may be removed there. The empty page 5 is never unread.
    EXPECT_EQ(f.threads.unreadPages(), std::set<int>{1});
    // Page arguments count from 0, so index 1 is the page called 2 above.
    const PdfAnnotationObject parent = find(f.doc, 1, "parent"), unread = find(f.doc, 1, "reply");
    EXPECT_FALSE(f.threads.isReply(unread));
    EXPECT_EQ(f.threads.richText(unread), std::nullopt);
    EXPECT_FALSE(f.threads.knowsRichText(unread));
    EXPECT_FALSE(f.threads.canRemove(parent));
    // Taken before the refused calls, to show that detach() and remove() leave the page as it was
    // when they say no.
    const QList<int> before = entries(f.doc, 1);
    EXPECT_EQ(f.threads.detach(parent), std::nullopt);
    EXPECT_FALSE(f.threads.remove(unread));
    EXPECT_EQ(entries(f.doc, 1), before);
    // What is made since may be removed, even there.
    const PdfAnnotationObject made = newReply(f.doc, parent, QStringLiteral("made here"));
    // The parent may lie on an unread page. Only what came from the file is locked there, so the
    // new reply is linked, known and removable.
    ASSERT_TRUE(f.threads.add(made, parent));
    EXPECT_TRUE(f.threads.knowsRichText(made));
    EXPECT_TRUE(f.threads.canRemove(made));
    EXPECT_TRUE(f.threads.remove(made));
    EXPECT_EQ(entries(f.doc, 1), before);

    // An /IRT to page 1 links nothing.
    EXPECT_FALSE(f.threads.isReply(find(f.doc, 2, "to page 1")));
    // The one reply is "a reply" from the same page; the annotation on the third page does not
    // join the thread.
    EXPECT_EQ(f.threads.thread(find(f.doc, 0, "as a string")).size(), 1);

    // Two annotations naming each other: the walk ends, each once.
    const PdfAnnotationObject first = find(f.doc, 3, "first"), second = find(f.doc, 3, "second");
    // The start is left out of its own thread even though the links lead back to it.
    EXPECT_EQ(numbers(f.threads.thread(first)), QList<int>{second.objectNumber()});
    EXPECT_EQ(numbers(f.threads.thread(second)), QList<int>{first.objectNumber()});
    // Detaching needs the same guard against going round: two items, and both annotations are gone
    // from the page.
    const std::optional<AnnotationThreads::Detached> both = f.threads.detach(first);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->items.size(), 2u);
    EXPECT_TRUE(entries(f.doc, 3).isEmpty());
}

TEST(AnnotationThreads, RawAnnotsListsDictionariesOnly)
{
    const PdfDocument doc = openFixture("replies.pdf");
    // rawAnnots() counts pages from 1, unlike find() and entries(). Of the six pages, 0 lies
    // before the first and 7 after the last, and both give no list at all.
    EXPECT_EQ(AnnotationThreads::rawAnnots(doc, 0), std::nullopt);
    EXPECT_EQ(AnnotationThreads::rawAnnots(doc, 7), std::nullopt);
    EXPECT_EQ(AnnotationThreads::rawAnnots(doc, 2)->size(), 2);
    // The same page as in the line before: three entries, of which the one that is no dictionary
    // is left out of rawAnnots().
    EXPECT_EQ(entries(doc, 1).size(), 3);
    // A page without annotations gives an empty list, which is different from the missing list of
    // a page that does not exist.
    EXPECT_TRUE(AnnotationThreads::rawAnnots(doc, 5)->isEmpty());
}

TEST(AnnotationThreads, AFileThatCannotBeReadLeavesEveryPageUnread)
{
    const PdfDocument doc = openFixture("replies.pdf");
    // A bad path does not throw. The document itself is open and usable; only the second reading
    // of the file fails.
    AnnotationThreads threads(doc, QStringLiteral("/nonexistent/replies.pdf"));
    // All six indexes, with index 4 among them, although that page has no annotations.
    EXPECT_EQ(threads.unreadPages(), (std::set<int>{0, 1, 2, 3, 4, 5}));
    const PdfAnnotationObject root = find(doc, 5, "root");
    EXPECT_FALSE(threads.canRemove(root));
    EXPECT_FALSE(threads.knowsRichText(root));
    // "reply 1" is a reply when the file can be read, as the detach test shows. Without the file
    // its link is unknown, so it is treated as a plain annotation.
    EXPECT_FALSE(threads.isReply(find(doc, 5, "reply 1")));
    const PdfAnnotationObject made = Annotations::note(doc, {300, 300}, QStringLiteral("new"), Qt::yellow,
                                                       QStringLiteral("Ada"), testClock());
    // Here the caller places the annotation itself, and adopt() then tells the threads that it was
    // made in this session. That is what makes it removable on an unread page.
    PdfAnnotationObject(made).addTo(doc.page(5));
    threads.adopt(made);
    EXPECT_TRUE(threads.canRemove(made));
    EXPECT_TRUE(threads.knowsRichText(made));
}

TEST(AnnotationThreads, AFileReplacedOnDiskIsNotPairedByPosition)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(QFile::copy(fixture("annotations.pdf"), path));
    const PdfDocument doc = PdfDocument::open(path);
    {
        // The control: with the file unchanged the link is found, so what fails further down comes
        // from the exchange alone. The document stays open from the first file throughout.
        const AnnotationThreads untouched(doc, path);
        EXPECT_TRUE(untouched.isReply(find(doc, 0, "reply-1")));
    }
    // As many annotations, at other places: pairing by position would hand the reply a wrong parent.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(fixture("annotations-reversed.pdf"), path));
    // Makes sure that both files have the same number of entries. Otherwise a simple count would
    // already give the exchange away and the test would prove less.
    ASSERT_EQ(AnnotationThreads::rawAnnots(PdfDocument::open(path), 1)->size(), entries(doc, 0).size());
    const AnnotationThreads threads(doc, path);
    EXPECT_EQ(threads.unreadPages(), std::set<int>{0});
    // Every annotation is asked, not just "reply-1", because a pairing by position could turn any
    // other one into a reply.
    for (const PdfAnnotation &a : doc.page(0).annotations())
        EXPECT_FALSE(threads.isReply(PdfAnnotationObject(doc, a.objectNumber))) << a.objectNumber;
}

TEST(AnnotationThreads, DetachingAndRestoringAThread)
{
    Opened f("replies.pdf");
    const PdfAnnotationObject root = find(f.doc, 5, "root"), reply1 = find(f.doc, 5, "reply 1"),
                              reply1a = find(f.doc, 5, "reply 1a"), reply2 = find(f.doc, 5, "reply 2");
    // Noted before the detach, to be compared with the popups in the record and with those on the
    // page after restoring.
    const int popup1 = reply1.read().popupNumber, popup1a = reply1a.read().popupNumber;
    const QList<int> before = entries(f.doc, 5);
    EXPECT_EQ(numbers(f.threads.replies(root)), (QList<int>{reply1.objectNumber(), reply2.objectNumber()}));
    // Depth first: "reply 1a" answers "reply 1", so it comes before "reply 2", though it is one
    // level deeper.
    EXPECT_EQ(numbers(f.threads.thread(root)),
              (QList<int>{reply1.objectNumber(), reply1a.objectNumber(), reply2.objectNumber()}));

    QList<QList<int>> steps;
    // Records the page's entries after each change, which makes the order of the single removals
    // visible. The callback refers to local variables, so it is taken off again before the test
    // ends.
    const int listener = f.doc.addChangeListener([&](int) { steps.append(entries(f.doc, 5)); });
    const std::optional<AnnotationThreads::Detached> record = f.threads.detach(root);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->items.size(), 4u);
    // In thread order, parents before their replies. Members left out of a row are empty: the root
    // has neither parent nor popup, and "reply 2" has no popup.
    const struct {
        int annotation;
        std::optional<int> parent, popup;
    } expected[] = {
        {root.objectNumber()},
        {reply1.objectNumber(), root.objectNumber(), popup1},
        {reply1a.objectNumber(), reply1.objectNumber(), popup1a},
        {reply2.objectNumber(), root.objectNumber()},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const AnnotationThreads::Detached::Item &item = record->items[i];
        EXPECT_EQ(item.annotation.objectNumber(), expected[i].annotation);
        EXPECT_EQ(item.page, 5);
        EXPECT_EQ(item.parent ? std::optional<int>(item.parent->objectNumber()) : std::nullopt, expected[i].parent);
        EXPECT_EQ(item.popup ? std::optional<int>(item.popup->objectNumber()) : std::nullopt, expected[i].popup);
        // In this fixture each popup comes from the file, so the flag is set exactly where there
        // is a popup.
        EXPECT_EQ(item.filePopup, expected[i].popup.has_value());
        EXPECT_FALSE(item.created);
    }
    EXPECT_EQ(record->root().objectNumber(), root.objectNumber());
    // Last to first: reply 2, then reply 1a's popup and reply 1a, reply 1's, and the root.
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_FALSE(steps.first().contains(reply2.objectNumber()));
    EXPECT_TRUE(steps.first().contains(reply1a.objectNumber()));
    EXPECT_EQ(steps.last(), QList<int>{});
    EXPECT_TRUE(entries(f.doc, 5).isEmpty());
    // Detaching also clears what the threads knew: the popup is forgotten and the link dropped.
    // Only the record still holds both.
    EXPECT_FALSE(f.threads.isFilePopup(popup1));
    EXPECT_FALSE(f.threads.isReply(reply1));
    EXPECT_TRUE(f.threads.pending().empty());

    steps.clear();
    // The record is replayed first to last, the reverse of the removal, so a parent is back on the
    // page before its replies.
    f.threads.restore(*record);
    f.doc.removeChangeListener(listener);
    // Popups go back before their annotations; the numbers are the same.
    EXPECT_EQ(entries(f.doc, 5), (QList<int>{root.objectNumber(), popup1, reply1.objectNumber(), popup1a,
                                             reply1a.objectNumber(), reply2.objectNumber()}));
    // Four annotations and two popups, as many as are back on the page now.
    EXPECT_EQ(before.size(), 6);
    EXPECT_TRUE(f.threads.isFilePopup(popup1));
    EXPECT_EQ(reply1.read().popupNumber, popup1);
    EXPECT_EQ(numbers(f.threads.thread(root)),
              (QList<int>{reply1.objectNumber(), reply1a.objectNumber(), reply2.objectNumber()}));
    // Every restored reply gets a marker, also those that came from the file.
    const std::vector<AnnotationThreads::Link> links = f.threads.pending();
    // Four items but three links, because the root answers nothing.
    ASSERT_EQ(links.size(), 3u);
    QSet<QString> markers;
    for (const AnnotationThreads::Link &l : links) {
        EXPECT_EQ(parentNumber(f.threads, l.reply), l.parent.objectNumber());
        markers.insert(l.marker);
    }
    // The set drops duplicates, so a size of 3 means that no two links share a marker.
    EXPECT_EQ(markers.size(), 3);
}

TEST(AnnotationThreads, AddedRepliesAndTheirMarkers)
{
    Opened f("annotations.pdf");
    const PdfAnnotationObject note = find(f.doc, 0, "note-1");
    const QList<int> before = entries(f.doc, 0);
    // The Link is found by its subtype and its number kept, to serve below as a parent that must
    // be refused.
    int linkNumber = 0;
    for (const PdfAnnotation &a : f.doc.page(0).annotations())
        if (a.subtype == "Link")
            linkNumber = a.objectNumber;
    // A Link takes no replies, an annotation on no page neither: nothing changes.
    const PdfAnnotationObject toLink = newReply(f.doc, note, QStringLiteral("no"));
    // The reply was made for the note but is offered to the Link: the parent given to add() is the
    // one that is checked.
    EXPECT_FALSE(f.threads.add(toLink, PdfAnnotationObject(f.doc, linkNumber)));
    const PdfAnnotationObject loose = Annotations::note(f.doc, {10, 10}, {}, Qt::yellow, {}, testClock());
    EXPECT_FALSE(f.threads.add(toLink, loose));
    EXPECT_EQ(entries(f.doc, 0), before);
    // A page of -1 means that the annotation is on no page, so a refused add() leaves the reply
    // unplaced.
    EXPECT_EQ(toLink.page(), -1);
    EXPECT_FALSE(f.threads.isReply(toLink));
    EXPECT_TRUE(f.threads.pending().empty());

    const PdfAnnotationObject reply = newReply(f.doc, note, QStringLiteral("yes"));
    ASSERT_TRUE(f.threads.add(reply, note));
    EXPECT_EQ(reply.page(), 0);
    EXPECT_TRUE(f.threads.isCreated(reply));
    const std::vector<AnnotationThreads::Link> links = f.threads.pending();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].reply.objectNumber(), reply.objectNumber());
    EXPECT_EQ(links[0].parent.objectNumber(), note.objectNumber());
    // The fixed prefix and then 32 lowercase hexadecimal digits. The anchors make the whole marker
    // match, not a part of it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tavix-irt-[0-9a-f]{32}$")).match(links[0].marker).hasMatch());
    EXPECT_NE(AnnotationThreads::newMarker(), AnnotationThreads::newMarker());

    // A removed reply is never pending; put back, it has a new marker.
    const std::optional<AnnotationThreads::Detached> record = f.threads.detach(reply);
    ASSERT_TRUE(record);
    EXPECT_TRUE(f.threads.pending().empty());
    f.threads.restore(*record);
    ASSERT_EQ(f.threads.pending().size(), 1u);
    // `links` is a copy from before the detach, so it still holds the old marker to compare with.
    EXPECT_NE(f.threads.pending()[0].marker, links[0].marker);
    // The record carries the created flag, so a reply made in this session does not turn into one
    // from the file on its way back.
    EXPECT_TRUE(f.threads.isCreated(reply));
    // Taken off its page by other means, it is left out as well.
    PdfAnnotationObject(reply).detach();
    EXPECT_TRUE(f.threads.pending().empty());
}

TEST(AnnotationThreads, RichTextIsWrittenAndForgotten)
{
    Opened f("annotations.pdf");
    PdfAnnotationObject note = find(f.doc, 0, "note-1");
    // Both places must agree afterwards: the text the threads answer with, and the one read from
    // the annotation itself.
    f.threads.setRichText(Annotations::richText(QStringLiteral("x")), note);
    EXPECT_EQ(f.threads.richText(note), Annotations::richText(QStringLiteral("x")));
    EXPECT_EQ(note.read().richText, Annotations::richText(QStringLiteral("x")));
    f.threads.setRichText(std::nullopt, note);
    EXPECT_EQ(f.threads.richText(note), std::nullopt);
    // The key is gone altogether, not left behind with an empty value.
    EXPECT_FALSE(note.dictionary().contains("RC"));
}

TEST(AnnotationThreads, HidingRepliesUsesTheDisplayedStateOnly)
{
    Opened f("annotations.pdf");
    const PdfAnnotationObject reply = find(f.doc, 0, "reply-1"), note = find(f.doc, 0, "note-1");
    // Takes effect at once on replies that are already there. The note answers nothing and stays
    // visible.
    f.threads.setHidesReplies(true);
    EXPECT_FALSE(reply.isDisplayed());
    EXPECT_TRUE(note.isDisplayed());
    // A reply made while hiding starts hidden.
    const PdfAnnotationObject made = newReply(f.doc, note, QStringLiteral("hidden"));
    ASSERT_TRUE(f.threads.add(made, note));
    EXPECT_FALSE(made.isDisplayed());
    EXPECT_FALSE(AnnotationThreads::isShown(made));
    // The write sees them, and nothing of the hiding reaches the file.
    QByteArray saved;
    // Saving happens inside the call because replies are displayed only while the work runs;
    // afterwards the hiding is back in force.
    f.threads.withRepliesShown([&] {
        EXPECT_TRUE(reply.isDisplayed());
        EXPECT_TRUE(made.isDisplayed());
        saved = f.doc.save();
    });
    EXPECT_FALSE(reply.isDisplayed());
    EXPECT_FALSE(made.isDisplayed());
    // Checked in the bytes read back, not in the open document, so a flag changed on the way into
    // the file would show.
    EXPECT_EQ(byNumber(reopenedAnnotations(saved), reply.objectNumber())->flags, reply.read().flags);
    EXPECT_EQ(byNumber(reopenedAnnotations(saved), made.objectNumber())->flags, 28);
    // Also when the work throws; the answer passes through.
    EXPECT_THROW(f.threads.withRepliesShown([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_FALSE(reply.isDisplayed());
    EXPECT_EQ(f.threads.withRepliesShown([] { return 7; }), 7);

    // The reply made while hiding comes into view too, although it had been hidden from its start.
    f.threads.setHidesReplies(false);
    EXPECT_TRUE(reply.isDisplayed());
    EXPECT_TRUE(made.isDisplayed());
    EXPECT_FALSE(f.threads.hidesReplies());
}

TEST(AnnotationThreads, AChainThousandsDeepIsWalkedRemovedAndPutBack)
{
    Opened f("reply-chain.pdf");
    const QList<int> chain = entries(f.doc, 0);
    // One root and 3000 replies, each answering the entry before it. A walk that called itself
    // once per reply would nest 3000 calls deep here.
    ASSERT_EQ(chain.size(), 3001);
    const PdfAnnotationObject root(f.doc, chain.first()), last(f.doc, chain.last());
    EXPECT_EQ(numbers(f.threads.thread(root)), chain.mid(1));
    EXPECT_EQ(numbers(f.threads.replies(root)), QList<int>{chain[1]});
    // The last entry has index 3000, so its parent is the one at 2999.
    EXPECT_EQ(parentNumber(f.threads, last), chain[2999]);

    const std::optional<AnnotationThreads::Detached> record = f.threads.detach(root);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->items.size(), 3001u);
    EXPECT_TRUE(entries(f.doc, 0).isEmpty());
    f.threads.restore(*record);
    // There are no popups to put in between, so the restored list equals the original entry for
    // entry.
    EXPECT_EQ(entries(f.doc, 0), chain);
    // One link fewer than there are items: 3001 annotations less the root.
    EXPECT_EQ(f.threads.pending().size(), 3000u);
}
