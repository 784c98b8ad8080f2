#include "Checks/SearchCheck.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

TEST(SearchCheck, TheFirstWordIsThatOfTheFirstTermNotExcluded)
{
    const QList<std::pair<QString, QString>> cases = {
        {"tide gauge", "tide"},
        {"-zzz \"wind and water\"", "wind"},
        {"\"Harbour masters\" know", "harbour"},
        {"-draft -notes quay", "quay"},
        // Nothing to take a word from: the query as typed.
        {"-draft", "-draft"},
        {"", ""},
        {"  ", "  "},
    };
    for (const auto &[query, word] : cases)
        EXPECT_EQ(SearchCheck::firstWord(query).toLower(), word.toLower()) << query.toStdString();
}
