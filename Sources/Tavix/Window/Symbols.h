#pragma once
// The one table from the symbol names the windows use ("highlighter", "sidebar.left", ...) to
// icons: the desktop theme's icon where the theme has one under the freedesktop name, else the
// program's own drawing, so every symbol shows on a desktop without an icon theme.

#include <QIcon>
#include <QString>
#include <QStringList>

namespace Symbols {

// A null icon for a name outside the table.
QIcon icon(const QString &name);
// The freedesktop icon name looked up in the theme first; empty when none fits.
QString themeName(const QString &name);
// The program's own drawing of a symbol, a resource path.
QString drawing(const QString &name);
QStringList names();

} // namespace Symbols
