#pragma once
// The parent side of the recognition child: one running child at most, fed one page picture at a
// time over a pipe, watched with a time limit and an idle limit measured on the child's processor
// time. A child that breaks the protocol, passes a limit or dies is killed and reaped; the next
// pass starts a new one. serve() is the child's side.

#include <TavixPDF/PageOCRWatch.h>

#include <Ocr/Recognizer.h>

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class OCRHelper {
public:
    using Line = Ocr::Line;

    struct Outcome {
        enum class Kind {
            lines,       // the child answered; the list may be empty
            failed,      // the picture cannot be recognised; not worth a retry
            lost,        // no answer: no start, a broken exchange, or a limit passed
            unavailable, // the child's recognizer cannot start (no language data, engine failure)
        };
        Kind kind = Kind::lost;
        QList<Line> lines;
        bool operator==(const Outcome &) const = default;
    };

    OCRHelper(QString executable, QStringList arguments, std::shared_ptr<PageOCRWatch> watch);
    ~OCRHelper();
    OCRHelper(const OCRHelper &) = delete;
    OCRHelper &operator=(const OCRHelper &) = delete;

    // One pass; blocks. counts: whether the pass takes part in the lost-in-a-row rule that
    // stalls the watch.
    Outcome read(const QImage &image, double limit, std::optional<double> idle, bool counts);

    // The program to start as child: this executable when it is the application's, else the
    // application of the same build when there is one.
    static std::optional<QString> locate();

    // The child's main program: serves requests on standard input and output; never returns.
    [[noreturn]] static void serve();

    // Children started by this client, and the process id of the last one.
    int started() const;
    pid_t lastPid() const;

private:
    bool spawn();
    Outcome failure(bool counts, bool idled);
    // Reaps the killed child and forgets it.
    void reap(bool closeDescriptors);

    const QString m_executable;
    const QStringList m_arguments;
    const std::shared_ptr<PageOCRWatch> m_watch;

    std::mutex m_reading; // held for the whole of one pass
    pid_t m_pid = 0;
    int m_toHelper = -1;
    int m_fromHelper = -1;

    mutable std::mutex m_state; // guards the three below
    int m_inRow = 0;
    int m_started = 0;
    pid_t m_lastPid = 0;
};
