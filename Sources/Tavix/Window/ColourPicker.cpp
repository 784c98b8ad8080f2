#include "ColourPicker.h"

#include <TavixCore/ReadPrefs.h>
#include <TavixCore/ReaderPalette.h>

#include <QColorDialog>
#include <QSignalBlocker>

#include <cmath>

std::optional<ColourPicker::Slot> ColourPicker::slotOf(int raw)
{
    if (raw == int(Slot::page) || raw == int(Slot::text))
        return Slot(raw);
    return std::nullopt;
}

ColourPicker &ColourPicker::shared()
{
    // Lives for the whole run, as the read preferences do.
    static ColourPicker *picker = new ColourPicker(ReadPrefs::shared());
    return *picker;
}

ColourPicker::ColourPicker(ReadPrefs &prefs, QObject *parent) : QObject(parent), m_prefs(prefs) {}

ColourPicker::~ColourPicker() { delete m_dialog; }

QColorDialog *ColourPicker::dialog() const { return m_dialog; }

int ColourPicker::byte(double component)
{
    if (!(component > 0))
        return 0;
    return int(std::round(std::min(component, 1.0) * 255));
}

void ColourPicker::open(Slot slot)
{
    const ReaderPalette palette(m_prefs.customPage(), m_prefs.customText());
    m_prefs.setTheme(ReaderTheme::custom);
    m_slot = slot;
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        m_dialog->setModal(false);
        // An open picker does not keep the application running once the last window closes.
        m_dialog->setAttribute(Qt::WA_QuitOnClose, false);
        connect(m_dialog, &QColorDialog::currentColorChanged, this, &ColourPicker::picked);
    }
    const ReaderRGB shown = slot == Slot::page ? palette.page : palette.text;
    {
        // The starting colour is no pick.
        const QSignalBlocker quiet(m_dialog);
        m_dialog->setCurrentColor(QColor(shown.r, shown.g, shown.b));
    }
    m_dialog->setWindowTitle(slot == Slot::page ? QStringLiteral("Page Colour") : QStringLiteral("Text Colour"));
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void ColourPicker::picked(const QColor &colour)
{
    if (!m_slot || !colour.isValid())
        return;
    const QColor rgb = colour.toRgb();
    const QString hex = QString::asprintf("#%02X%02X%02X", byte(rgb.redF()), byte(rgb.greenF()), byte(rgb.blueF()));
    set(*m_slot, hex);
}

void ColourPicker::set(Slot slot, const QString &hex)
{
    if (slot == Slot::page && hex != m_prefs.customPage())
        m_prefs.setCustomPage(hex);
    else if (slot == Slot::text && hex != m_prefs.customText())
        m_prefs.setCustomText(hex);
    if (m_prefs.theme() != ReaderTheme::custom)
        m_prefs.setTheme(ReaderTheme::custom);
}
