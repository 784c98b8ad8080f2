#pragma once
// Finds finished sentence objects in answer text that arrives in pieces.

#include <QJsonObject>
#include <QList>
#include <QString>

struct SentenceScanner {
    QList<char16_t> stack; // "{" and "[" open outside strings, innermost last
    bool inString = false;
    bool escaped = false;
    bool capturing = false;
    QString buffer; // the sentence object collected so far

    // The sentence objects that `piece` completes, in order. An object is any object directly
    // inside a list directly inside the top-level object.
    QList<QJsonObject> feed(QStringView piece);
};
