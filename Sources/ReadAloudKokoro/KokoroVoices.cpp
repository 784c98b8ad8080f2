/*
 * Keeps the fixed table of voices and checks the stored choice against it, so that callers get the
 * id of a listed voice.
 */
#include <ReadAloudKokoro/KokoroVoices.h>

#include <Foundation/Defaults.h>

const QList<KokoroVoice> &KokoroVoices::all()
{
    // Built on the first call and then shared by reference.
    static const QList<KokoroVoice> voices = {
        {u"af_heart"_qs, u"Heart"_qs, u"American"_qs},     {u"af_bella"_qs, u"Bella"_qs, u"American"_qs},
        {u"af_nicole"_qs, u"Nicole"_qs, u"American"_qs},   {u"af_sarah"_qs, u"Sarah"_qs, u"American"_qs},
        {u"am_michael"_qs, u"Michael"_qs, u"American"_qs}, {u"am_fenrir"_qs, u"Fenrir"_qs, u"American"_qs},
        {u"am_puck"_qs, u"Puck"_qs, u"American"_qs},       {u"bf_emma"_qs, u"Emma"_qs, u"British"_qs},
        {u"bf_isabella"_qs, u"Isabella"_qs, u"British"_qs}, {u"bm_george"_qs, u"George"_qs, u"British"_qs},
        {u"bm_fable"_qs, u"Fable"_qs, u"British"_qs},
    };
    return voices;
}

QString KokoroVoices::chosen(const Defaults &defaults)
{
    // An unset value becomes an empty string, which matches no id and so ends at the default.
    const QString stored = defaults.string(key).value_or(QString());
    for (const KokoroVoice &voice : all())
        if (voice.id == stored)
            return stored;
    return defaultVoice;
}
