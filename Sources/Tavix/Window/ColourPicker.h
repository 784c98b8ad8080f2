#pragma once
// The colours of the Custom reader theme, chosen in one colour dialog for the whole application:
// opened for the page or the text colour, every colour the user moves to is stored at once as
// "#RRGGBB" in the read preferences and keeps the theme on Custom. The page themes of page mode
// are not affected. GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QColor;
class QColorDialog;
class ReadPrefs;

class ColourPicker : public QObject {
    Q_OBJECT
public:
    // The raw values are the tags of the theme pop-up's two colour entries.
    enum class Slot { page = 1, text = 2 };
    static std::optional<Slot> slotOf(int raw);

    // The application's picker, over the shared read preferences.
    static ColourPicker &shared();
    explicit ColourPicker(ReadPrefs &prefs, QObject *parent = nullptr);
    ~ColourPicker() override;

    // The colour being edited; none until the picker first opens.
    std::optional<Slot> slot() const { return m_slot; }
    // Shows the dialog with the colour the book shows for the slot, and switches to Custom.
    void open(Slot slot);
    // A colour the dialog reports.
    void picked(const QColor &colour);
    // Stores a colour text for the slot when it differs, and keeps the theme on Custom.
    void set(Slot slot, const QString &hex);
    // A colour component as a byte: 0 at or below 0, else min(component, 1) × 255, halves away from 0.
    static int byte(double component);
    QColorDialog *dialog() const;

private:
    ReadPrefs &m_prefs;
    std::optional<Slot> m_slot;
    QPointer<QColorDialog> m_dialog;
};
