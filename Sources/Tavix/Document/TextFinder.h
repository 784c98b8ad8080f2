#pragma once
// Find in a document's page texts: every place a word or phrase occurs, case ignored, a line break
// read as a space and a ligature as its letters. Pages are read on a worker thread, from a given
// page to the end and then from the first page round to it; the matches arrive in that order, page
// by page. A new search or cancel() stops the one under way. GUI thread.

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfText.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

class TextFinder : public QObject {
    Q_OBJECT
public:
    struct Match {
        int page = 0;
        PdfTextRange range; // in the page's text
        bool operator==(const Match &) const = default;
    };

    explicit TextFinder(PdfDocument pdf, QObject *parent = nullptr);
    // Stops the search and waits for the page being read.
    ~TextFinder() override;

    void search(const QString &text, int fromPage);
    void cancel();
    const QString &text() const { return m_text; }
    const QList<Match> &matches() const { return m_matches; }
    bool isFinished() const { return m_finished; }

    // The places `text` occurs in `pageText`, case ignored, a line break read as a space and a
    // ligature as its letters; ranges are in `pageText`.
    static QList<PdfTextRange> occurrences(const QString &text, const QString &pageText);

signals:
    // Matches were added.
    void found();
    // Every page was read.
    void finished();

private:
    PdfDocument m_pdf;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_stop;
    quint64 m_generation = 0;
    QString m_text;
    QList<Match> m_matches;
    bool m_finished = true;
};
