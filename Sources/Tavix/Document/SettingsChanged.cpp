/*
 * Makes the signal object on first use and never deletes it.
 */
#include "SettingsChanged.h"

SettingsChanged &SettingsChanged::shared()
{
    static SettingsChanged *signal = [] {
        auto *made = new SettingsChanged;
        made->setObjectName(QLatin1String(name));
        return made;
    }();
    return *signal;
}
