/*
 * Picks complete sentence objects out of JSON text that arrives in pieces. The bracket stack,
 * string state and capture buffer live in the scanner between calls, so an object may be split at
 * any character.
 */
#include <TavixClaude/SentenceScanner.h>

#include <QJsonDocument>

namespace {

// Brackets, quotes and backslashes are all ASCII, so walking UTF-16 units sees the same
// structure as walking scalars; a surrogate never matches one of them.
bool insideSentenceList(const QList<char16_t> &stack)
{
    // Only the nesting is tested, not the name of the member that holds the array.
    return stack.size() == 2 && stack[0] == u'{' && stack[1] == u'[';
}

} // namespace

QList<QJsonObject> SentenceScanner::feed(QStringView piece)
{
    QList<QJsonObject> found;
    for (const QChar qc : piece) {
        const char16_t c = qc.unicode();
        // Appending before the string check keeps string contents and the closing brace in the
        // capture.
        if (capturing)
            buffer.append(qc);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'"')
                inString = false;
            else if (c == u'\\')
                escaped = true;
            // Brackets inside strings never reach the stack, so a quote such as "see [4]" does not
            // upset the depth.
            continue;
        }
        switch (c) {
        case u'{':
            // Tested before the push, so an object nested in a sentence does not restart the
            // capture.
            if (insideSentenceList(stack)) {
                capturing = true;
                buffer = QString(qc);
            }
            stack.append(c);
            break;
        case u'[':
            stack.append(c);
            break;
        case u'"':
            inString = true;
            break;
        case u'}':
        case u']': {
            const bool wasCapturing = capturing;
            if (!stack.isEmpty())
                stack.removeLast();
            // After the pop, the stack is back at the list only for the sentence's own closing
            // brace.
            if (wasCapturing && c == u'}' && insideSentenceList(stack)) {
                capturing = false;
                const QJsonDocument json = QJsonDocument::fromJson(buffer.toUtf8());
                if (json.isObject())
                    found.append(json.object());
                buffer.clear();
            }
            break;
        }
        default:
            break;
        }
    }
    return found;
}
