/*
 * Feeds JSON text to a scanner that picks out the objects lying directly in a list of the
 * top-level object. Each table case runs twice, whole and one UTF-16 unit at a time, so the result
 * may not depend on where the text is cut. The last test stops inside an escape and reads the
 * scanner's own state between pieces.
 */
#include <TavixClaude/SentenceScanner.h>

#include "QtPrinting.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Qt keeps an object's keys sorted, so "page" is written before "text" whatever the input order,
// and the expected strings must follow that order.
QStringList texts(const QList<QJsonObject> &objects)
{
    QStringList out;
    for (const QJsonObject &object : objects)
        out.append(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    return out;
}

TEST(SentenceScanner, FindsObjectsDirectlyInsideTheTopLevelList)
{
    const struct {
        const char *name;
        QString text;
        QStringList found;
    } cases[] = {
        {"two sentences", uR"({"sentences":[{"text":"a","page":1},{"text":"b"}]})"_s,
         {uR"({"page":1,"text":"a"})"_s, uR"({"text":"b"})"_s}},
        {"brackets and an escaped quote in a string",
         uR"({"sentences":[{"quote":"x } ] { [ \" \\"}]})"_s, {uR"({"quote":"x } ] { [ \" \\"})"_s}},
        {"nested objects and lists stay inside",
         uR"({"sentences":[{"text":"a","more":{"b":[{"c":1}]}}]})"_s, {uR"({"more":{"b":[{"c":1}]},"text":"a"})"_s}},
        {"a list not directly in the top object", uR"({"a":{"b":[{"text":"x"}]}})"_s, {}},
        {"a top-level list", uR"([{"text":"x"}])"_s, {}},
        {"an object that does not parse is dropped", uR"({"sentences":[{"text" 1},{"text":"b"}]})"_s,
         {uR"({"text":"b"})"_s}},
        {"any list in the top object counts", uR"({"other":[{"text":"o"}]})"_s, {uR"({"text":"o"})"_s}},
    };
    for (const auto &c : cases) {
        SentenceScanner whole;
        EXPECT_EQ(texts(whole.feed(c.text)), c.found) << c.name;
        // One unit at a time: each object comes out exactly once, with the piece that closes it.
        SentenceScanner split;
        QStringList found;
        for (qsizetype i = 0; i < c.text.size(); ++i) {
            const QStringList now = texts(split.feed(QStringView(c.text).mid(i, 1)));
            if (!now.isEmpty()) {
                EXPECT_EQ(c.text[i], u'}') << c.name;
            }
            found.append(now);
        }
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(SentenceScanner, StateCarriesOverBetweenPieces)
{
    SentenceScanner scanner;
    // After the C++ escapes the piece ends in a single backslash, so the quote that opens the next
    // piece still belongs to the string.
    EXPECT_TRUE(scanner.feed(u"{\"sentences\":[{\"text\":\"a \\").isEmpty());
    EXPECT_TRUE(scanner.inString);
    EXPECT_TRUE(scanner.escaped);
    EXPECT_TRUE(scanner.capturing);
    EXPECT_TRUE(scanner.feed(u"\"}\"").isEmpty()); // the escaped quote does not end the string
    // The brace in the piece before was string content; this one is outside the string and closes
    // the object.
    EXPECT_EQ(texts(scanner.feed(u"}")), QStringList{uR"({"text":"a \"}"})"_s});
    EXPECT_FALSE(scanner.capturing);
    EXPECT_TRUE(scanner.buffer.isEmpty());
}

} // namespace
