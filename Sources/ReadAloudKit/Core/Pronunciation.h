#pragma once
// Pronunciation lists: written forms replaced by what to say, whole words only, longest first.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct Pronunciation {
    QUuid id = QUuid::createUuid();   // identity in a list view; never stored
    QString written;
    QString spoken;

    Pronunciation() = default;
    Pronunciation(QString written, QString spoken) : written(std::move(written)), spoken(std::move(spoken)) {}

    // An entry with a capital letter matches only its exact letters.
    bool matchesCase() const;
    bool operator==(const Pronunciation &other) const
    {
        return written == other.written && spoken == other.spoken;
    }
};

class PronunciationList {
public:
    QList<Pronunciation> entries;

    PronunciationList() = default;
    explicit PronunciationList(QList<Pronunciation> entries) : entries(std::move(entries)) {}

    // The entries that take part, trimmed, without blanks and repeated written forms.
    QList<Pronunciation> active() const;
    bool isEmpty() const { return active().isEmpty(); }
    QString apply(const QString &text) const;

    bool operator==(const PronunciationList &) const = default;
};

namespace PronunciationListReader {
inline constexpr int version = 1;
// Absent when the document is not valid or comes from a newer version.
std::optional<PronunciationList> read(const QByteArray &data);
std::optional<QByteArray> write(const PronunciationList &list);
} // namespace PronunciationListReader
