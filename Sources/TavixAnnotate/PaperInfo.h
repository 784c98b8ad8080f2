#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class PdfDocument;

// The bibliographic metadata a notes export cites: guessed from a PDF, then edited by the user.
struct PaperInfo {
    QString title;
    QStringList authors; // in order, each as written
    std::optional<QString> year;
    std::optional<QString> doi;
    QString citeKey;

    PaperInfo() = default;
    // Without a key, the key is made from the authors, year and title.
    PaperInfo(QString title, QStringList authors, std::optional<QString> year = std::nullopt,
              std::optional<QString> doi = std::nullopt, std::optional<QString> citeKey = std::nullopt);

    // The guess from the document's attributes and its first page's text; `clock` gives the
    // current year, the latest a year in the text may name (plus one).
    static PaperInfo read(const PdfDocument &document, const QString &fileName, const Clock &clock);
    // The fields as the user typed them, applied to this guess.
    PaperInfo edited(const QString &title, const QString &authors, const QString &year, const QString &citeKey) const;
    // The authors as the dialog's Authors field shows them.
    QString authorsField() const;

    bool operator==(const PaperInfo &) const = default;
};

// "paper.final.pdf" without its last extension: "paper.final".
QString withoutPathExtension(const QString &fileName);

// Cite keys such as "orrery1891notes": first author's last name, year, first significant title word.
namespace CiteKey {
QString make(const QStringList &authors, const std::optional<QString> &year, const QString &title);
// Case and diacritics folded, then only ASCII letters and digits kept.
QString fold(QStringView text);
QString lastName(const QString &name);
// Title words that never make the word part.
const QSet<QString> &stop();
} // namespace CiteKey
