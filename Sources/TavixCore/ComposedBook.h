#pragma once
// The book as Read mode shows, speaks, caches and exports it: sentence-tagged HTML and one speech
// chunk per sentence. A chunk's index is its sentence number everywhere.

#include <Core/SpeechChunk.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

// A half-open run of chunk indices [lower, upper).
struct ChunkRange {
    int lower = 0;
    int upper = 0;
    friend bool operator==(const ChunkRange &, const ChunkRange &) = default;
};

struct ComposedBook {
    QString title;
    QString body;                    // the elements of the reader page's main element
    QList<SpeechChunk> chunks;
    QString text;                    // each chunk's text and a line feed, in chunk order
    QList<ChunkRange> footnotes;
    QList<ChunkRange> tables;        // row chunks only, never the caption
    QList<int> pages;                // the 0-based PDF page of every chunk
    QMap<int, QString> printed;      // table rows as printed, by chunk index
    QMap<int, QByteArray> pictures;  // PNG data by block index

    // What the pictures may be views of (a book read from the cache keeps its mapped file here).
    // Every copy of the book holds it, so a picture's bytes last as long as some copy of its book;
    // a picture kept apart from its book must be copied (QByteArray(data, size)). Never compared.
    struct Storage {
        std::shared_ptr<const void> owner;
        friend bool operator==(const Storage &, const Storage &) { return true; }
    };
    Storage storage;

    // The same book with every picture link of the body replaced by a data URL of its PNG, and
    // no pictures left.
    ComposedBook inlined() const;

    // The sentence of `final` that corresponds to sentence `index` of `preview`, falling back to
    // earlier preview sentences.
    static std::optional<int> place(int index, const QList<SpeechChunk> &preview, const QList<SpeechChunk> &final);

    friend bool operator==(const ComposedBook &, const ComposedBook &) = default;
};
