#pragma once
// The voices of the neural voice model, and the one the reader chose.

#include <QList>
#include <QString>

class Defaults;

struct KokoroVoice {
    QString id;
    QString name;
    QString accent;
    bool operator==(const KokoroVoice &) const = default;
};

namespace KokoroVoices {
inline const QString defaultVoice = QStringLiteral("af_heart");
inline const QString key = QStringLiteral("readaloud.speech.kokoroVoice");

const QList<KokoroVoice> &all();
// The stored voice when it is one of the list, else the default voice.
QString chosen(const Defaults &defaults);
} // namespace KokoroVoices
