/*
 * Turns an error into one sentence by its kind, with the detail set inside it for damaged files
 * and standing alone for an engine failure.
 */
#include <ReadAloudKokoro/KokoroError.h>

QString KokoroError::description() const
{
    switch (kind) {
    case Kind::damaged: return QStringLiteral("The Kokoro files could not be loaded (") + detail + QStringLiteral(").");
    case Kind::audioUnavailable: return QStringLiteral("The audio output could not start.");
    case Kind::notInstalled: return QStringLiteral("The Kokoro voice is not downloaded.");
    case Kind::timedOut: return QStringLiteral("The Kokoro voice took too long to respond.");
    case Kind::cancelled: return QStringLiteral("The work was cancelled.");
    case Kind::failed: return detail;
    }
    // Reached only by a value outside the named kinds.
    return detail;
}
