#include <TavixCore/ReadPrefs.h>

#include <TavixCore/BookCache.h>
#include <TavixCore/ReaderPalette.h>

#include <Foundation/Defaults.h>

namespace {

template <typename Option> Option option(const Defaults &d, const char *key, Option fallback)
{
    const std::optional<QString> raw = d.string(QLatin1String(key));
    return raw ? fromRawValue<Option>(*raw).value_or(fallback) : fallback;
}

bool trueUnlessFalse(const Defaults &d, const char *key) { return d.boolean(QLatin1String(key)).value_or(true); }

QJsonValue stored(ReaderTheme v) { return rawValue(v); }
QJsonValue stored(ReaderFont v) { return rawValue(v); }
QJsonValue stored(ReaderLeading v) { return rawValue(v); }
QJsonValue stored(ReaderMeasure v) { return rawValue(v); }
QJsonValue stored(ReaderTracking v) { return rawValue(v); }
QJsonValue stored(double v) { return v; }
QJsonValue stored(bool v) { return v; }
QJsonValue stored(const QString &v) { return v; }

} // namespace

ReadPrefs &ReadPrefs::shared()
{
    static ReadPrefs *instance = new ReadPrefs(Defaults::standard());
    return *instance;
}

ReadPrefs::ReadPrefs(Defaults &defaults, QObject *parent) : QObject(parent), d(defaults)
{
    m_theme = option(d, "view.theme", ReaderTheme::light);
    m_font = option(d, "view.font", ReaderFont::serif);
    m_leading = option(d, "view.leading", ReaderLeading::normal);
    m_measure = option(d, "view.measure", ReaderMeasure::medium);
    const QString tracking = d.string(u"view.tracking"_qs).value_or(QString());
    m_tracking = tracking == u"wide" ? ReaderTracking::wide
               : tracking == u"wider" ? ReaderTracking::wider
                                      : ReaderTracking::normal;
    const double size = d.number(u"view.textSize"_qs).value_or(0);
    m_textSize = size >= 12 && size <= 40 ? size : 19;
    m_dimsAround = d.boolean(u"view.dimAround"_qs).value_or(false);
    m_readsFootnotes = d.boolean(u"read.footnotes"_qs).value_or(false);
    m_skipsTables = d.boolean(u"read.skipTables"_qs).value_or(false);
    m_customPage = d.string(u"view.customPage"_qs).value_or(ReaderPalette::defaultPage.hex());
    m_customText = d.string(u"view.customText"_qs).value_or(ReaderPalette::defaultText.hex());
    m_skipsCitations = trueUnlessFalse(d, "read.skipCitations");
    m_skipsReferences = trueUnlessFalse(d, "read.skipReferences");
    m_keepsBooks = trueUnlessFalse(d, BookCache::keepKey);
}

template <typename T> void ReadPrefs::change(T &field, const T &value, const char *key)
{
    emit willChange();
    field = value;
    d.set(QLatin1String(key), stored(value));
}

void ReadPrefs::setTheme(ReaderTheme v) { change(m_theme, v, "view.theme"); }
void ReadPrefs::setFont(ReaderFont v) { change(m_font, v, "view.font"); }
void ReadPrefs::setTextSize(double v) { change(m_textSize, v, "view.textSize"); }
void ReadPrefs::setLeading(ReaderLeading v) { change(m_leading, v, "view.leading"); }
void ReadPrefs::setMeasure(ReaderMeasure v) { change(m_measure, v, "view.measure"); }
void ReadPrefs::setTracking(ReaderTracking v) { change(m_tracking, v, "view.tracking"); }
void ReadPrefs::setCustomPage(const QString &v) { change(m_customPage, v, "view.customPage"); }
void ReadPrefs::setCustomText(const QString &v) { change(m_customText, v, "view.customText"); }
void ReadPrefs::setDimsAround(bool v) { change(m_dimsAround, v, "view.dimAround"); }
void ReadPrefs::setSkipsCitations(bool v) { change(m_skipsCitations, v, "read.skipCitations"); }
void ReadPrefs::setSkipsReferences(bool v) { change(m_skipsReferences, v, "read.skipReferences"); }
void ReadPrefs::setReadsFootnotes(bool v) { change(m_readsFootnotes, v, "read.footnotes"); }
void ReadPrefs::setSkipsTables(bool v) { change(m_skipsTables, v, "read.skipTables"); }
void ReadPrefs::setKeepsBooks(bool v) { change(m_keepsBooks, v, BookCache::keepKey); }
