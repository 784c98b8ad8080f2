/*
 * Turns an error kind into the one sentence shown to the user. Only refused, rejected and network
 * add the error's own text; for the other kinds it is ignored.
 */
#include <TavixClaude/ClaudeError.h>

QString ClaudeError::message() const
{
    // There is no default case, so a compiler can warn when a new kind has no message here.
    switch (kind) {
    // The reason is empty when the reply gave neither explanation nor category, so the sentence
    // must also stand without it.
    case Kind::refused:
        return text.isEmpty() ? QStringLiteral("Claude declined to answer this.")
                              : QStringLiteral("Claude declined to answer this: ") + text;
    // For a rejected reply the text is the API's own message, or the status, as in "HTTP 404".
    case Kind::rejected: return QStringLiteral("The API rejected the request: ") + text;
    case Kind::network: return QStringLiteral("Could not reach the API: ") + text;
    case Kind::off: return QStringLiteral("Claude is off. Turn it on in the panel to ask.");
    case Kind::noConsent: return QStringLiteral("Nothing is sent until you agree to what leaves this computer.");
    case Kind::noKey: return QStringLiteral("Add your Anthropic API key first.");
    case Kind::nothingToSend: return QStringLiteral("These pages have no text to send. Recognize the text first.");
    case Kind::badKey: return QStringLiteral("The API key was not accepted. Check it in the panel's settings.");
    case Kind::rateLimited: return QStringLiteral("The API is rate limiting this key. Try again in a minute.");
    case Kind::overloaded: return QStringLiteral("The API is busy. Try again in a moment.");
    case Kind::truncated:
        return QStringLiteral("The answer was cut off at the length limit. Ask about fewer pages or a narrower question.");
    case Kind::unreadable: return QStringLiteral("The answer came back in a form Lorewick could not read.");
    }
    Q_UNREACHABLE();
}
