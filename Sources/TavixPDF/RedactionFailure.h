#pragma once
// Why a redacted copy was not made: a kind and its data, never a sentence.

#include <QString>

namespace Redaction {

struct Failure {
    enum class Kind {
        Render,     // page: a marked page (0-based) that could not be drawn
        Leak,       // finding: what the check of the copy found, lower case
        NoMarks,
        Unreadable,
        HasForm,
        Write,
    };

    Kind kind = Kind::Unreadable;
    int page = 0;
    QString finding;

    static Failure render(int page) { return {Kind::Render, page, {}}; }
    static Failure leak(const QString &finding) { return {Kind::Leak, 0, finding}; }
    static Failure noMarks() { return {Kind::NoMarks, 0, {}}; }
    static Failure unreadable() { return {Kind::Unreadable, 0, {}}; }
    static Failure hasForm() { return {Kind::HasForm, 0, {}}; }
    static Failure write() { return {Kind::Write, 0, {}}; }

    friend bool operator==(const Failure &, const Failure &) = default;
};

} // namespace Redaction
