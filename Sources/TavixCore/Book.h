#pragma once
// The book model: positioned text runs in, analysed blocks out. Plain values compared by value;
// strings compare by canonical equivalence, reals numerically.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// A rectangle in PDF points, origin at the top left of the page, y growing downwards.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midY() const { return y + height * 0.5; }
    // The smallest box holding both.
    Box united(const Box &other) const;

    friend bool operator==(const Box &, const Box &) = default;
};

struct TextSegment {
    QString text;
    Box box;
    double fontSize = 0;

    friend bool operator==(const TextSegment &, const TextSegment &);
};

struct PageInput {
    qint64 index = 0;
    double width = 0;
    double height = 0;
    QList<TextSegment> segments;

    friend bool operator==(const PageInput &, const PageInput &);
};

struct Table {
    std::optional<QString> caption;
    QList<QStringList> rows;

    friend bool operator==(const Table &, const Table &);
};

struct Figure {
    QString caption;
    Box box;

    friend bool operator==(const Figure &, const Figure &);
};

struct Equation {
    QStringList numbers;
    Box box;
    QString source;
    double bodySize = 0;

    friend bool operator==(const Equation &, const Equation &);
};

struct BlockKind {
    struct Heading {
        qint64 level = 0;
        friend bool operator==(const Heading &, const Heading &) = default;
    };
    struct Paragraph {
        friend bool operator==(const Paragraph &, const Paragraph &) = default;
    };
    struct Footnote {
        friend bool operator==(const Footnote &, const Footnote &) = default;
    };
    // The cases in their defined order.
    std::variant<Heading, Table, Figure, Equation, Paragraph, Footnote> value;

    static BlockKind heading(qint64 level) { return {Heading{level}}; }
    static BlockKind table(Table t) { return {std::move(t)}; }
    static BlockKind figure(Figure f) { return {std::move(f)}; }
    static BlockKind equation(Equation e) { return {std::move(e)}; }
    static BlockKind paragraph() { return {Paragraph{}}; }
    static BlockKind footnote() { return {Footnote{}}; }

    bool isHeading() const { return std::holds_alternative<Heading>(value); }
    bool isTable() const { return std::holds_alternative<Table>(value); }
    bool isFigure() const { return std::holds_alternative<Figure>(value); }
    bool isEquation() const { return std::holds_alternative<Equation>(value); }
    bool isParagraph() const { return std::holds_alternative<Paragraph>(value); }
    bool isFootnote() const { return std::holds_alternative<Footnote>(value); }
    // The payloads; null for another case.
    const Heading *asHeading() const { return std::get_if<Heading>(&value); }
    const Table *asTable() const { return std::get_if<Table>(&value); }
    Table *asTable() { return std::get_if<Table>(&value); }
    const Figure *asFigure() const { return std::get_if<Figure>(&value); }
    const Equation *asEquation() const { return std::get_if<Equation>(&value); }

    friend bool operator==(const BlockKind &, const BlockKind &) = default;
};

// Where a block's content continues from another page. `at` is a UTF-16 offset into the block's
// text, or for a table the index of the first row from `page`.
struct PageTurn {
    qint64 at = 0;
    qint64 page = 0;

    friend bool operator==(const PageTurn &, const PageTurn &) = default;
};

struct Block {
    BlockKind kind;
    QString text;
    qint64 page = 0;
    QList<PageTurn> turns;

    // The page on which the content at `offset` (the unit of PageTurn::at) stands.
    qint64 pageAt(qint64 offset) const;

    friend bool operator==(const Block &, const Block &);
};

struct Book {
    std::optional<QString> title;
    QList<Block> blocks;

    QList<Table> tables() const;
    QList<Figure> figures() const;
    QList<Equation> equations() const;
    QStringList headings() const;
    QStringList paragraphs() const;
    QStringList footnotes() const;

    friend bool operator==(const Book &, const Book &);
};
