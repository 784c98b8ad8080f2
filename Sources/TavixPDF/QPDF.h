#pragma once
// The external qpdf program for the jobs the file layer does not do itself: pages of another
// PDF inserted, a compressed copy, a password-protected copy. Each job is a JSON job file in a
// private folder; each result is compared page by page before it is handed on.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class PdfPage;

namespace QPDF {

struct Failure {
    enum class Kind {
        Failed,           // code: the exit status, or -1; message: its standard error, trimmed
        WrongResult,      // message: what is wrong
        Missing,          // no qpdf program was found
        Protected,        // an input is locked by a password
        TimedOut,
        PasswordNotASCII,
    };
    Kind kind = Kind::Failed;
    int code = 0;
    QString message;

    static Failure failed(int code, const QString &message) { return {Kind::Failed, code, message}; }
    static Failure wrongResult(const QString &message) { return {Kind::WrongResult, 0, message}; }
    static Failure missing() { return {Kind::Missing, 0, {}}; }
    static Failure isProtected() { return {Kind::Protected, 0, {}}; }
    static Failure timedOut() { return {Kind::TimedOut, 0, {}}; }
    static Failure passwordNotASCII() { return {Kind::PasswordNotASCII, 0, {}}; }
    friend bool operator==(const Failure &, const Failure &) = default;
};

inline constexpr double jobTimeout = 300; // seconds
inline constexpr double graceAfterTerminate = 5;

// The program named by LW_QPDF when that is an executable file, else qpdf on the PATH.
std::optional<QString> helper();
// Runs one job; blocks until qpdf ends. A qpdf still running after `timeout` seconds is asked to
// stop and killed `grace` seconds later. Throws Failure.
void run(QJsonObject job, double timeout, double grace = graceAfterTerminate);

// `pages` (0-based, in the order wanted) of `donor` inserted before page `at`. Throws Failure.
QByteArray insert(const QByteArray &bytes, const QString &donor, const QList<int> &pages, int at);
// Throws PageTree::Failure when `result` is not what that insertion should give.
void verifyInsert(const QByteArray &result, const QByteArray &base, const QString &donor, const QList<int> &pages, int at);
// A losslessly compressed copy, or none when it is not smaller. Throws Failure, PageTree::Failure.
std::optional<QByteArray> compress(const QByteArray &bytes);
// A copy that opens with `password` only (AES-256). Throws Failure, PageTree::Failure.
QByteArray protect(const QByteArray &bytes, const QString &password);

bool same(const PdfPage &a, const PdfPage &b);
// Throws PageTree::Failure (or Failure when `password` does not open the copy).
void verifySame(const QByteArray &copy, const QByteArray &source, const std::optional<QString> &password);

} // namespace QPDF
