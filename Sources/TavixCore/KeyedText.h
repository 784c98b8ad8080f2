#pragma once
// Text reduced to what a reader would match on: letters, marks and numbers, each remembering where
// in the page text it came from.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

struct KeyedText {
    // NFKC, lowercased without a locale, then only the scalars of categories L, M and N, in order.
    static QString key(QStringView text);

    KeyedText() = default;
    // The key of a page text, character (grapheme) by character, with each key scalar's UTF-16
    // start and end in `text`; a ligature's scalars share the ligature's bounds.
    explicit KeyedText(QStringView text);

    QList<char32_t> keys;
    QList<qsizetype> starts;
    QList<qsizetype> ends;

    // The first index at or after `from` where `slice` stands in `keys`.
    std::optional<qsizetype> find(const QList<char32_t> &slice, qsizetype from) const;
    std::optional<qsizetype> find(const char32_t *slice, qsizetype length, qsizetype from) const;

    friend bool operator==(const KeyedText &, const KeyedText &) = default;
};
