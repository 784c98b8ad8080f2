/*
 * Pins the built-in task list: its order, ids, titles, models, needs and, by hash, the exact
 * wording of the prompts. Changing even one space in a prompt changes its SHA-256, so the hash
 * here has to change with it. The second test ties the named accessors to positions in the same
 * list, so a reordering has to be carried through both tests.
 */
#include <TavixClaude/SmartTask.h>

#include "QtPrinting.h"

#include <Foundation/Files.h>

#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Need = SmartTask::Need;

TEST(SmartTask, TheTenTasksInMenuOrder)
{
    // Each prompt's SHA-256 is taken from the prompt text as written down for the task.
    const struct {
        QString id, title;
        ClaudeModel model;
        Need need;
        QByteArray promptSha256;
    } expected[] = {
        {u"summary"_s, u"Summarise"_s, ClaudeModel::haiku, Need::nothing,
         "81e58214ea439bdad336b611a22e3295ebb0e4b156b03e512331ad0750e56a9e"},
        {u"equation"_s, u"Explain This Equation"_s, ClaudeModel::sonnet, Need::selection,
         "8f360a3d55f0b1cebac2bedfbdb53da4dbe2ca12e824a0b37da9101142688a77"},
        {u"support"_s, u"Does the Source Support This?"_s, ClaudeModel::sonnet, Need::claimInSource,
         "ee839db3858b5c2ecd80593fe2730dccd46a032869eb933383e5f291604c34e1"},
        {u"methods"_s, u"Methods Table"_s, ClaudeModel::haiku, Need::nothing,
         "17da8cfc5c632e76cab56761ecece4141d072d3bbddfbc85b1197d34f290245e"},
        {u"reviewer"_s, u"Highlights to Reviewer Comments"_s, ClaudeModel::haiku, Need::highlights,
         "75b0200a6ea921b384d62c7b22127903b9136022021678645612032c99e85c62"},
        {u"limitations"_s, u"Limitations"_s, ClaudeModel::haiku, Need::nothing,
         "13eec0f6261dac509b501caf135c1a288e0d256eb53a00d9d7a89838c290969a"},
        {u"numbers"_s, u"Check the Numbers"_s, ClaudeModel::sonnet, Need::nothing,
         "17880d2e4c944827fcc348a69299faac41f4c5b46b519d5f40d958ee3f8ba88f"},
        {u"compare"_s, u"Compare with Earlier Version"_s, ClaudeModel::haiku, Need::earlierVersion,
         "441d22395564d495cc255c28bfb55fdc9e5981c6087900481d3fcc6ced68026b"},
        {u"note"_s, u"Literature Note"_s, ClaudeModel::haiku, Need::nothing,
         "28b12d3ebe3d2a1981580ad28940220a89198dac5e9d50d29d01946a0c50550b"},
        {u"quotes"_s, u"Answer in Quotes Only"_s, ClaudeModel::haiku, Need::nothing,
         "b5b9424b1050ef9482e9f4843655f460fddb47849d40ae33befd090bc0a649d1"},
    };
    const QList<SmartTask> &all = SmartTask::all();
    // Must stop the test on a mismatch: the loop uses the list's positions to index the ten
    // expected rows, and an eleventh task would read past them.
    ASSERT_EQ(all.size(), 10);
    QSet<QString> ids;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto &e = expected[i];
        // Puts the task's id into the failure messages of this pass, since the checks carry no
        // text of their own.
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_EQ(all[i].id, e.id);
        EXPECT_EQ(all[i].title, e.title);
        EXPECT_EQ(all[i].model, e.model);
        EXPECT_EQ(all[i].need, e.need);
        // The hash is taken over the UTF-8 bytes, so non-ASCII characters in a prompt count in
        // that encoding.
        EXPECT_EQ(Files::sha256Hex(all[i].prompt.toUtf8()), e.promptSha256);
        ids.insert(all[i].id);
    }
    // A set drops duplicates, so ten entries mean that no id is used twice.
    EXPECT_EQ(ids.size(), 10);
    EXPECT_EQ(&SmartTask::all(), &all); // built once
}

TEST(SmartTask, NamedTasksAreTheirEntries)
{
    EXPECT_EQ(SmartTask::summarise(), SmartTask::all()[0]);
    // Positions count from zero: 2 is the third row of the table above, 7 the eighth.
    EXPECT_EQ(SmartTask::support(), SmartTask::all()[2]);
    EXPECT_EQ(SmartTask::compare(), SmartTask::all()[7]);
    EXPECT_EQ(SmartTask::compare().model, ClaudeModel::haiku);
}

} // namespace
