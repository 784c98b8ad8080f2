#pragma once
// Choosing a system voice for a language from descriptions of the installed voices.

#include <QList>
#include <QString>
#include <optional>

namespace ReadAloudVoice {

enum class Quality { standard = 1, enhanced = 2, premium = 3 };
std::optional<Quality> quality(int rawValue);

struct Candidate {
    QString id;
    QString name;
    QString language;     // such as en-US or en_GB
    Quality quality = Quality::standard;
    bool isPersonal = false;
    bool isNovelty = false;

    bool operator==(const Candidate &) const = default;
};

// The range of rate multipliers.
inline constexpr double minimumMultiplier = 0.7;
inline constexpr double maximumMultiplier = 1.4;

// The base language of a code: en-US, EN_gb and en all give en.
QString base(const QString &language);
// The usable voices for a language, best first.
QList<Candidate> forLanguage(const QList<Candidate> &candidates, const QString &language, bool personalAllowed);
// The chosen voice while it is allowed, else the best for the language.
std::optional<Candidate> choose(const QList<Candidate> &candidates, const QString &language,
                                const std::optional<QString> &chosen, bool personalAllowed);
bool needsBetterVoice(const QList<Candidate> &candidates, const QString &language, bool personalAllowed);
float rate(double multiplier, float defaultRate, float minimum, float maximum);

} // namespace ReadAloudVoice
