#include "Symbols.h"

#include <QFile>

#include <utility>

namespace {

// Symbol name, then the freedesktop name of the same meaning (empty when the naming has none).
const std::pair<const char *, const char *> table[] = {
    {"cursorarrow", ""},
    {"highlighter", ""},
    {"underline", "format-text-underline"},
    {"strikethrough", "format-text-strikethrough"},
    {"note.text", ""},
    {"scribble", ""},
    {"rectangle", ""},
    {"oval", ""},
    {"line.diagonal", ""},
    {"arrow.up.right", ""},
    {"arrowshape.turn.up.left", "mail-reply-sender"},
    {"text.bubble", ""},
    {"sidebar.left", ""},
    {"sidebar.right", ""},
    {"square.grid.2x2", ""},
    {"square.grid.3x3", ""},
    {"rectangle.split.2x1", ""},
    {"circle.lefthalf.filled", ""},
    {"minus.magnifyingglass", "zoom-out"},
    {"plus.magnifyingglass", "zoom-in"},
    {"square.on.circle", ""},
    {"arrow.down.right.and.arrow.up.left", "view-restore"},
    {"info.circle", "dialog-information"},
    {"xmark", "window-close"},
    {"play.fill", "media-playback-start"},
    {"pause.fill", "media-playback-pause"},
    {"backward.fill", "media-seek-backward"},
    {"forward.fill", "media-seek-forward"},
    {"waveform", ""},
    {"textformat.size.smaller", ""},
    {"textformat.size.larger", ""},
    {"text.alignleft", "format-justify-left"},
};

const std::pair<const char *, const char *> *entry(const QString &name)
{
    for (const auto &row : table)
        if (name == QLatin1String(row.first))
            return &row;
    return nullptr;
}

} // namespace

namespace Symbols {

QString themeName(const QString &name)
{
    const auto *row = entry(name);
    return row ? QString::fromLatin1(row->second) : QString();
}

QString drawing(const QString &name) { return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"); }

QIcon icon(const QString &name)
{
    if (!entry(name))
        return {};
    const QIcon own(drawing(name));
    const QString theme = themeName(name);
    return theme.isEmpty() ? own : QIcon::fromTheme(theme, own);
}

QStringList names()
{
    QStringList out;
    for (const auto &row : table)
        out.append(QString::fromLatin1(row.first));
    return out;
}

} // namespace Symbols
