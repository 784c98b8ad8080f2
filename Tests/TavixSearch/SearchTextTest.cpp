#include <TavixSearch/SearchQuery.h>
#include <TavixSearch/SearchText.h>

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

using SearchQuery::Term;

QString q(const QString &term) { return u'"' + term + u'"'; }

TEST(SearchText, Normalise)
{
    struct Case {
        QString input, expected;
    } cases[] = {
        {u"  Exam-\n  ple   text  "_s, u"Example text"_s},
        {u"ABC-\ndef"_s, u"ABC- def"_s},           // upper-case before the hyphen
        {u"abc-\nDef"_s, u"abc- Def"_s},           // upper-case after the line end
        {u"abc- def"_s, u"abc- def"_s},            // no line end
        {u"abc-\n"_s, u"abc-"_s},                  // text ends in the white space
        {u"exam-\r\nple"_s, u"example"_s},
        {u"exam-\u2028ple"_s, u"example"_s},
        {u"exam\u2010\n ple"_s, u"example"_s},     // HYPHEN
        {u"exam\u00AD\nple"_s, u"example"_s},      // SOFT HYPHEN at a line end
        {u"co\u00ADoperate"_s, u"cooperate"_s},    // SOFT HYPHEN inside a line
        {u"CO\u00ADOP"_s, u"CO\u00ADOP"_s},        // kept after an upper-case letter
        {u"\u00ADab"_s, u"\u00ADab"_s},            // kept at the start
        {u"\uFB01ne"_s, u"fine"_s},                // ligature
        {u"a\u00A0b"_s, u"a b"_s},                 // NO-BREAK SPACE
        {u"\uFF21\uFF22"_s, u"AB"_s},              // full-width letters
        {u" \t\n\u2029 "_s, u""_s},
        {u"a\t\t\u0085b\u3000c"_s, u"a b c"_s},
        {u""_s, u""_s},
        {u"e-mail"_s, u"e-mail"_s},
        {u"x-\n"_s, u"x-"_s},
        {u"\U0001D400\U0001D41B-\nc"_s, u"Abc"_s},   // astral compatibility letters
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchText::normalise(c.input), c.expected) << c.input.toStdString();
}

TEST(SearchQuery, Terms)
{
    struct Case {
        QString field;
        QList<Term> expected;
    } cases[] = {
        {u"machine learning"_s, {{u"machine"_s}, {u"learning"_s}}},
        {u"\u201Cmachine learning\u201D deep ne -cat -\u201Cbig dog\u201D"_s,
         {{u"machine learning"_s, true}, {u"deep"_s}, {u"ne"_s}, {u"cat"_s, false, true}, {u"big dog"_s, true, true}}},
        {u"\"neural net"_s, {{u"neural net"_s, true}}},
        {u"e-mail"_s, {{u"e-mail"_s}}},
        {u"--cat"_s, {{u"cat"_s, false, true}}},
        {u"- cat"_s, {{u"cat"_s, false, true}}},
        {u"a\"b\"c"_s, {{u"a"_s}, {u"b"_s, true}, {u"c"_s}}},
        {u"-cat dog"_s, {{u"cat"_s, false, true}, {u"dog"_s}}},
        {u"\u201Dmixed\""_s, {{u"mixed"_s, true}}},  // marks are not paired by kind
        {u"?! ... --- \"\" ()"_s, {}},
        {u""_s, {}},
        {u"  \u3000  "_s, {}},
        {u"\uFF21\uFF22"_s, {{u"AB"_s}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchQuery::terms(c.field), c.expected) << c.field.toStdString();
}

TEST(SearchQuery, MatchExpression)
{
    struct Case {
        QString field;
        std::optional<QString> expected;
    } cases[] = {
        {u"machine learning"_s, q(u"machine"_s) + u" * AND "_s + q(u"learning"_s) + u" *"_s},
        {u"to be or"_s, q(u"to"_s) + u" AND "_s + q(u"be"_s) + u" AND "_s + q(u"or"_s) + u" *"_s},
        {u"\u201Cmachine learning\u201D deep ne -cat -\u201Cbig dog\u201D"_s,
         q(u"machine learning"_s) + u" AND "_s + q(u"deep"_s) + u" * AND "_s + q(u"ne"_s) + u" * NOT "_s
             + q(u"cat"_s) + u" NOT "_s + q(u"big dog"_s)},
        {u"deep \u201Cneural net\u201D"_s, q(u"deep"_s) + u" * AND "_s + q(u"neural net"_s)},
        {u"\u201Cneural net"_s, q(u"neural net"_s)},
        {u"e-mail"_s, q(u"e-mail"_s) + u" *"_s},
        {u"-cat"_s, std::nullopt},
        {u"-cat -\"big dog\""_s, std::nullopt},
        {u"?!"_s, std::nullopt},
        {u"ab\uFF02cd"_s, u"\"ab\"\"cd\" *"_s},
        {u"\u00E9t\u00E9"_s, q(u"\u00E9t\u00E9"_s) + u" *"_s},         // three characters
        {u"e\u0301a b"_s, q(u"\u00E9a"_s) + u" AND "_s + q(u"b"_s) + u" *"_s}, // two characters, composed by NFKC
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchQuery::fts(c.field), c.expected) << c.field.toStdString();
}

} // namespace
