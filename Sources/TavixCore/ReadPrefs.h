#pragma once
// The look of the Read-mode book and the reading choices, shared by every window. Loaded from the
// user defaults once and written back the moment a value changes. Main thread only.

#include <TavixCore/ReaderOptions.h>

#include <QObject>
#include <QString>

class Defaults;

class ReadPrefs : public QObject {
    Q_OBJECT
public:
    // The application's instance, over the standard defaults.
    static ReadPrefs &shared();
    // An instance over its own store (tests).
    explicit ReadPrefs(Defaults &defaults, QObject *parent = nullptr);

    ReaderTheme theme() const { return m_theme; }
    ReaderFont font() const { return m_font; }
    double textSize() const { return m_textSize; }
    ReaderLeading leading() const { return m_leading; }
    ReaderMeasure measure() const { return m_measure; }
    ReaderTracking tracking() const { return m_tracking; }
    QString customPage() const { return m_customPage; }
    QString customText() const { return m_customText; }
    bool dimsAround() const { return m_dimsAround; }
    bool skipsCitations() const { return m_skipsCitations; }
    bool skipsReferences() const { return m_skipsReferences; }
    bool readsFootnotes() const { return m_readsFootnotes; }
    bool skipsTables() const { return m_skipsTables; }
    bool keepsBooks() const { return m_keepsBooks; }

    // Nothing is validated: values are stored as given.
    void setTheme(ReaderTheme value);
    void setFont(ReaderFont value);
    void setTextSize(double value);
    void setLeading(ReaderLeading value);
    void setMeasure(ReaderMeasure value);
    void setTracking(ReaderTracking value);
    void setCustomPage(const QString &value);
    void setCustomText(const QString &value);
    void setDimsAround(bool value);
    void setSkipsCitations(bool value);
    void setSkipsReferences(bool value);
    void setReadsFootnotes(bool value);
    void setSkipsTables(bool value);
    void setKeepsBooks(bool value);

signals:
    // Before a value changes: an observer that reads the values must do so later.
    void willChange();

private:
    template <typename T> void change(T &field, const T &value, const char *key);

    Defaults &d;
    ReaderTheme m_theme;
    ReaderFont m_font;
    double m_textSize;
    ReaderLeading m_leading;
    ReaderMeasure m_measure;
    ReaderTracking m_tracking;
    QString m_customPage;
    QString m_customText;
    bool m_dimsAround;
    bool m_skipsCitations;
    bool m_skipsReferences;
    bool m_readsFootnotes;
    bool m_skipsTables;
    bool m_keepsBooks;
};
