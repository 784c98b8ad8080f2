#pragma once
// The chunks of one document with the indexes that navigation and progress need, computed once.

#include <Core/SpeechChunk.h>
#include <QList>
#include <optional>

class ReadAloudPlan {
public:
    // Heading levels that start a section.
    static constexpr int minSectionLevel = 0;
    static constexpr int maxSectionLevel = 4;
    static constexpr double wordsPerMinute = 170;
    static constexpr double pausePerChunk = 0.35;

    struct Progress {
        int sentence = 0;
        int of = 0;
        double fraction = 0;
        bool operator==(const Progress &) const = default;
    };

    explicit ReadAloudPlan(QList<SpeechChunk> chunks = {});

    const QList<SpeechChunk> &chunks() const { return m_chunks; }
    const QList<int> &paragraphStarts() const { return m_paragraphStarts; }
    const QList<int> &sectionStarts() const { return m_sectionStarts; }
    const QList<int> &wordsBefore() const { return m_wordsBefore; }

    int count() const { return int(m_chunks.size()); }
    bool isEmpty() const { return m_chunks.isEmpty(); }

    // Where a forward skip lands; absent when there is nothing further.
    std::optional<int> next(ReadAloudUnit unit, int from) const;
    // Where a backward skip lands; never absent.
    int previous(ReadAloudUnit unit, int from) const;
    Progress progress(int index) const;
    double secondsRemaining(int from, double speed) const;
    QList<double> sectionFractions() const;
    int indexAtFraction(double fraction) const;
    // The chunk that holds a UTF-16 offset of the joined text.
    std::optional<int> indexAt(qsizetype offset) const;
    std::optional<QString> sectionTitle(int index) const;
    // A chunk's text made fit to serve as a title: one final full stop goes, an ellipsis stays.
    static QString title(const SpeechChunk &chunk);

    bool operator==(const ReadAloudPlan &other) const { return m_chunks == other.m_chunks; }

private:
    QList<SpeechChunk> m_chunks;
    QList<int> m_paragraphStarts;
    QList<int> m_sectionStarts;
    QList<int> m_wordsBefore;
};
