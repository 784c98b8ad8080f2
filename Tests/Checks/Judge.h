#pragma once
// How a check run's outcome is judged: the report's lines, files left in the run's folder, the exit
// status, and commands run on the results afterwards. Every rule that fails says why.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Judge {

// A whole-line pattern (a regular expression); text() makes one that matches the text only.
QString text(const QString &line);
QStringList texts(const QStringList &lines);

// A command run in the run's folder once the run has ended; "{dir}" in an argument is the folder,
// "{fixtures}" the folder the fixtures were copied from.
struct Command {
    QString program;
    QStringList arguments;
    int status = 0;
    QString output; // a pattern some line of its standard output matches; empty for any
};

struct Expect {
    // Patterns that lines match, each at a later line than the one before.
    QStringList lines;
    // Patterns no line matches. "timeout" never may.
    QStringList absent;
    // The pattern the last line matches.
    std::optional<QString> last;
    // Patterns with two groups, the line that matches has the same text in both.
    QStringList same;
    // Further rules over all lines: a failure message, or none.
    QList<std::function<std::optional<QString>(const QStringList &lines)>> rules;
    QStringList files;   // present in the folder
    QStringList noFiles; // absent from it
    std::optional<int> status; // for a run that ends by itself
    QList<Command> commands;
    // False for a run that must write no report at all; the rules on lines then do not apply.
    bool reported = true;
    // Further rules over the files the run left, given the run's folder: a failure message, or none.
    QList<std::function<std::optional<QString>(const QString &dir)>> folder;
    // Patterns that lines of the application's standard error match, each at a later line.
    QStringList errors;
};

// What is missing of `patterns` in `lines`: each must match a line after the one the pattern
// before it matched.
QStringList inOrder(const QStringList &patterns, const QStringList &lines);

using Rule = std::function<std::optional<QString>(const QStringList &lines)>;
// The report holds exactly these lines.
Rule only(const QStringList &expected);
// The file in the run's folder is still the fixture it was copied from.
Command unchanged(const QString &file);

// What is wrong with a report's lines, in the rules' order; empty when nothing is. `report` is the
// file's bytes, or none when there was no report.
QStringList lines(const Expect &expect, const std::optional<QByteArray> &report);

// The first line that matches the whole-line pattern, split into its groups; none without one.
std::optional<QStringList> match(const QStringList &lines, const QString &pattern);

} // namespace Judge
