#pragma once
// The vocabulary of page edits: a plan lists the pages a file is to have afterwards,
// each an existing page (by its 0-based index) or a new blank page.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace PageTree {

struct Item {
    enum class Kind { Existing, Blank };
    Kind kind = Kind::Existing;
    qint64 index = 0;   // Existing
    double width = 0;   // Blank, in points
    double height = 0;

    static Item existing(qint64 index) { return {Kind::Existing, index, 0, 0}; }
    static Item blank(double width, double height) { return {Kind::Blank, 0, width, height}; }

    friend bool operator==(const Item &a, const Item &b)
    {
        if (a.kind != b.kind)
            return false;
        return a.kind == Kind::Existing ? a.index == b.index : a.width == b.width && a.height == b.height;
    }
};

struct Failure {
    enum class Kind {
        NoSuchPage,     // index: the index the plan named
        PageUsedTwice,  // index: the index the plan named
        PageChanged,    // index: the page of the rewritten file
        NoPagesLeft,
        BadSize,
        WrongPageCount,
        OutlineChanged,
    };
    Kind kind = Kind::NoPagesLeft;
    qint64 index = 0;

    static Failure noSuchPage(qint64 i) { return {Kind::NoSuchPage, i}; }
    static Failure pageUsedTwice(qint64 i) { return {Kind::PageUsedTwice, i}; }
    static Failure pageChanged(qint64 i) { return {Kind::PageChanged, i}; }
    static Failure noPagesLeft() { return {Kind::NoPagesLeft, 0}; }
    static Failure badSize() { return {Kind::BadSize, 0}; }
    static Failure wrongPageCount() { return {Kind::WrongPageCount, 0}; }
    static Failure outlineChanged() { return {Kind::OutlineChanged, 0}; }

    friend bool operator==(const Failure &, const Failure &) = default;
};

// A typed page list ("1-3, 7"; ranges with "-" or an en dash; items cut at "," and ";")
// as 0-based indices in typed order; none for any flaw.
std::optional<QList<int>> pages(const QString &text, int count);

} // namespace PageTree
