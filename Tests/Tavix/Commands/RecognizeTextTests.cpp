// Recognize Text on a real scan through the recognition child: the text layer written, the report,
// Undo and Redo byte for byte; the question, the progress lines and the reports as tables.

#include "CommandsTestSupport.h"

#include "Commands/ProgressSheet.h"

#include "TavixPDF/ScriptedRecognizer.h"

#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixPDF/PageOCR.h>

#include <QCoro/QCoroTask>

#include <condition_variable>
#include <mutex>

using namespace commands;

namespace {

TextRecognition::Outcome recognize(TavixDocument *document, const QList<int> &pages)
{
    std::optional<TextRecognition::Outcome> outcome;
    [](TavixDocument *d, QList<int> p, std::optional<TextRecognition::Outcome> *out) -> QCoro::Task<> {
        auto recognizing = d->recognizeText(p);
        TextRecognition::Outcome o = co_await std::move(recognizing);
        *out = o;
    }(document, pages, &outcome);
    EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
    return outcome.value_or(TextRecognition::Outcome{});
}

} // namespace

TEST(RecognizeText, AScanGetsItsTextAndUndoRedoAreByteExact)
{
    Fixture f;
    const QString path = f.file("scan.pdf", readAll(fixture("scan-pages.pdf")));
    const QByteArray original = readAll(path);
    TavixDocument *document = f.open(path);
    const QList<int> pages = document->scannedPages(document->model->pdf);
    // The blank sheet is a picture without text too; it is read and reported as empty.
    EXPECT_EQ(pages, QList<int>({0, 1, 2}));
    const TextRecognition::Outcome outcome = recognize(document, pages);
    ASSERT_EQ(outcome.kind, TextRecognition::Outcome::Kind::done) << outcome.message.toStdString();
    EXPECT_EQ(outcome.recognized, 2);
    EXPECT_EQ(outcome.empty, 1);
    EXPECT_TRUE(pdftotext(path, 1).contains("lanterns were lit", Qt::CaseInsensitive)) << pdftotext(path, 1).toStdString();
    EXPECT_FALSE(pdftotext(path, 3).isEmpty());
    EXPECT_TRUE(readAll(path).startsWith(original.left(64)));
    TavixDocument *changed = outcome.document;
    ASSERT_NE(changed, nullptr);
    changed->report(outcome);
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Text was added.");
    EXPECT_EQ(box->informativeText(), "One page had no text to read and was left as it is.");
    box->close();
    EXPECT_EQ(changed->undoManager()->undoMenuItemTitle(), "Undo Recognize Text");
    EXPECT_EQ(changed->scannedPages(changed->model->pdf), QList<int>{1});
    const QByteArray recognized = readAll(path);

    const int before = f.reopens;
    changed->undoManager()->undo();
    TavixDocument *undone = f.next(before);
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(readAll(path), original);
    undone->undoManager()->redo();
    ASSERT_NE(f.next(before + 1), nullptr);
    EXPECT_EQ(readAll(path), recognized);
}

TEST(RecognizeText, ACancelAndAChangedFileLeaveTheFile)
{
    Fixture f;
    const QString path = f.file("scan.pdf", readAll(fixture("scan-pages.pdf")));
    const QByteArray original = readAll(path);
    TavixDocument *document = f.open(path);

    // Cancel as soon as the sheet shows: the page being read ends, then nothing more.
    QMetaObject::invokeMethod(qApp, [document] {
        if (auto *sheet = document->windows().first()->findChild<ProgressSheet *>()) {
            sheet->cancel();
            EXPECT_EQ(sheet->line(), "Stopping…");
            sheet->refresh();
            EXPECT_EQ(sheet->line(), "Stopping…");
        }
    }, Qt::QueuedConnection);
    EXPECT_EQ(recognize(document, {0, 2}).kind, TextRecognition::Outcome::Kind::cancelled);
    EXPECT_EQ(readAll(path), original);
    EXPECT_FALSE(document->recognizing);

    // Another program writes the file while the pages are read.
    QMetaObject::invokeMethod(qApp, [&] { f.file("scan.pdf", original + "\n"); }, Qt::QueuedConnection);
    const TextRecognition::Outcome outcome = recognize(document, {0});
    EXPECT_EQ(outcome.message, "Another app changed the file while Lorewick was reading it. Nothing was written.");
    EXPECT_EQ(readAll(path), original + "\n");
    EXPECT_EQ(f.reopens, 0);
}

TEST(RecognizeText, TheQuestionIsBuiltFromItsParts)
{
    Fixture f;
    TavixDocument *document = f.open(f.file("doc.pdf", lettered(2)));
    const QString lead = "Lorewick reads the page images and adds invisible text over them, so you can select, search and "
                         "read the pages aloud. The pages look the same. The PDF is saved";
    const QString tail = "; Edit > Undo takes the text out again.";
    const QString signedText = "\n\nThis PDF is signed. Changing it will make the signature stop verifying.";
    QString text;
    EXPECT_EQ(document->recognizeQuestion(1, false, &text), "Recognize text on 1 scanned page?");
    EXPECT_EQ(text, lead + tail);
    EXPECT_EQ(document->recognizeQuestion(3, true, &text), "Recognize text on 3 scanned pages?");
    EXPECT_EQ(text, lead + tail + signedText);
    document->undoManager()->updateChangeCount(UndoManager::Change::Done);
    document->recognizeQuestion(3, false, &text);
    EXPECT_EQ(text, lead + ", with the changes you have made" + tail);

    // A document whose pages all have text says so.
    document->recognizeText();
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Every page already has text.");
    EXPECT_EQ(box->informativeText(), "There are no scanned pages without text in this PDF.");
    box->close();
}

TEST(RecognizeText, ProgressLinesAndReports)
{
    ProgressSheet sheet(12, nullptr);
    EXPECT_EQ(sheet.line(), "Recognizing text: page 1 of 12");
    sheet.setDone(2);
    EXPECT_EQ(sheet.line(), "Recognizing text: page 3 of 12");
    sheet.setDone(12);
    EXPECT_EQ(sheet.line(), "Writing the text…");

    using K = TextRecognition::Outcome::Kind;
    Fixture f;
    TavixDocument *document = f.open(f.file("doc.pdf", lettered(1)));
    const struct {
        TextRecognition::Outcome outcome;
        QString title, text;
    } cases[] = {
        {{K::noTextFound, nullptr, 0, 1, {}}, "No text was found.",
         "The scanned page has nothing Lorewick can read. The PDF was not changed."},
        {{K::noTextFound, nullptr, 0, 4, {}}, "No text was found.",
         "The 4 scanned pages have nothing Lorewick can read. The PDF was not changed."},
        {{K::failed, nullptr, 0, 0, "No file to work on."}, "The text could not be added.", "No file to work on."},
        {{K::done, document, 3, 2, {}}, "Text was added.", "2 pages had no text to read and were left as they are."},
    };
    for (const auto &c : cases) {
        document->report(c.outcome);
        QMessageBox *box = alert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->informativeText(), c.text);
        box->close();
    }
    document->report({K::done, document, 3, 0, {}});
    document->report({K::cancelled, nullptr, 0, 0, {}});
    EXPECT_EQ(alert(), nullptr);
}

// Recognition scripted in this process: what it reads on the three pictures of the scan decides
// the outcome, the report and whether the file changes.
TEST(RecognizeText, ScriptedReadsGiveTheirOutcomesAndReports)
{
    const std::shared_ptr<OCRHelper> helper = PageOCR::helper();
    using K = TextRecognition::Outcome::Kind;
    enum class Reads { nothing, inkedPages, everything };
    // Reads "Lantern row" on the pictures it is told to; page 2 of the scan is a blank sheet.
    const auto reading = [](Reads what) {
        return [what](const QImage &image) {
            Ocr::Recognition r{Ocr::Recognition::Status::recognized, {}};
            int dark = 0;
            for (int y = 0; y < image.height(); y += 4)
                for (int x = 0; x < image.width(); x += 4)
                    dark += qGray(image.pixel(x, y)) < 100;
            if (what == Reads::everything || (what == Reads::inkedPages && dark > 50))
                r.lines.append(lineAt(QStringLiteral("Lantern row"),
                                      QRectF(image.width() * 0.1, image.height() * 0.1, image.width() * 0.5, image.height() * 0.05),
                                      image.size()));
            return r;
        };
    };
    const struct {
        const char *name;
        Reads reads;
        K kind;
        int recognized, empty;
        QStringList report; // title and text; none when silent
    } cases[] = {
        {"nothing read", Reads::nothing, K::noTextFound, 0, 3,
         {"No text was found.", "The 3 scanned pages have nothing Lorewick can read. The PDF was not changed."}},
        {"the blank sheet unread", Reads::inkedPages, K::done, 2, 1,
         {"Text was added.", "One page had no text to read and was left as it is."}},
        {"every page read", Reads::everything, K::done, 3, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageOCR::resetForTesting(nullptr, following(reading(c.reads)));
        Fixture f;
        const QString path = f.file("scan.pdf", readAll(fixture("scan-pages.pdf")));
        const QByteArray original = readAll(path);
        TavixDocument *document = f.open(path);
        const TextRecognition::Outcome outcome = recognize(document, {0, 1, 2});
        EXPECT_EQ(outcome.kind, c.kind) << outcome.message.toStdString();
        EXPECT_EQ(outcome.recognized, c.recognized);
        EXPECT_EQ(outcome.empty, c.empty);
        EXPECT_EQ(readAll(path) == original, c.recognized == 0);
        if (c.recognized > 0)
            EXPECT_TRUE(pdftotext(path, 1).contains("Lantern row")) << pdftotext(path, 1).toStdString();
        TavixDocument *shown = outcome.document ? outcome.document.data() : document;
        shown->report(outcome);
        QMessageBox *box = alert();
        const QStringList said = box ? QStringList{box->text(), box->informativeText()} : QStringList();
        EXPECT_EQ(said, c.report);
        if (box)
            box->close();
    }
    PageOCR::resetForTesting(helper);
}

TEST(RecognizeText, CloseAndQuitWaitForTheRecognitionWhichSwapsTheFileAsUsual)
{
    const std::shared_ptr<OCRHelper> helper = PageOCR::helper();
    // Every page waits until the test lets the reading go on.
    std::mutex lock;
    std::condition_variable changed;
    bool reading = false, released = false;
    PageOCR::resetForTesting(nullptr, following([&](const QImage &image) {
        std::unique_lock held(lock);
        reading = true;
        changed.notify_all();
        changed.wait_for(held, std::chrono::minutes(4), [&] { return released; });
        Ocr::Recognition r{Ocr::Recognition::Status::recognized, {}};
        r.lines.append(lineAt(QStringLiteral("Lantern row"),
                              QRectF(image.width() * 0.1, image.height() * 0.1, image.width() * 0.5, image.height() * 0.05),
                              image.size()));
        return r;
    }));
    Fixture f;
    const QString path = f.file("scan.pdf", readAll(fixture("scan-pages.pdf")));
    const QByteArray original = readAll(path);
    TavixDocument *document = f.open(path);
    ASSERT_NE(document, nullptr);
    std::optional<TextRecognition::Outcome> outcome;
    [](TavixDocument *d, std::optional<TextRecognition::Outcome> *out) -> QCoro::Task<> {
        auto recognizing = d->recognizeText({0});
        *out = co_await std::move(recognizing);
    }(document, &outcome);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard held(lock);
        return reading;
    }));

    EXPECT_FALSE(document->windows().first()->close());
    std::optional<bool> allClosed;
    f.controller.reviewAndCloseAll([&](bool all) { allClosed = all; });
    EXPECT_EQ(allClosed, false);
    EXPECT_EQ(f.controller.documents().size(), 1);
    EXPECT_EQ(readAll(path), original);

    {
        std::lock_guard held(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, TextRecognition::Outcome::Kind::done) << outcome->message.toStdString();
    EXPECT_NE(readAll(path), original);
    EXPECT_TRUE(pdftotext(path, 1).contains("Lantern row")) << pdftotext(path, 1).toStdString();
    PageOCR::resetForTesting(helper);
}
