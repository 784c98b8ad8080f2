// The rules and waits of the password-locked PDF check and the original-page pane check, on the
// virtual clock. Their runs under Xvfb are in ReadRuns.cpp.

#include "Checks/CheckFrame.h"
#include "Checks/CheckWaits.h"
#include "Checks/OriginalCheck.h"
#include "Checks/UnlockCheck.h"

#include <Foundation/Clock.h>
#include <TavixCore/KeyedText.h>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

template <typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::optional<T> &got)
{
    got = co_await std::move(task);
}

QCoro::Task<std::optional<int>> answer(CheckWaits::Continuation<std::optional<int>> script)
{
    co_return co_await script;
}

class ReadCheckWaits : public testing::Test {
protected:
    void SetUp() override { CheckFrame::setClock(&clock); }
    void TearDown() override { CheckFrame::setClock(nullptr); }
    VirtualClock clock;
};

} // namespace

TEST(OriginalCheck, PageStartsAreRunsOfOnePageAndAPageThatComesBackStartsAnother)
{
    using Starts = QList<OriginalCheck::PageStart>;
    struct Case {
        QList<int> pages;
        Starts starts;
    };
    const QList<Case> cases = {
        {{}, {}},
        {{0, 0, 0}, {{0, 0}}},
        {{3, 4, 3}, {{3, 0}, {4, 1}, {3, 2}}},
        {{0, 0, 1, 1, 1, 1, 2}, {{0, 0}, {1, 2}, {2, 6}}},
        {{2, 0, 0}, {{2, 0}, {0, 1}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OriginalCheck::pageStarts(c.pages), c.starts) << c.pages.size();
}

TEST(OriginalCheck, AHighlightIsRightOnItsPageWithTheSentencesFirstAndLast16Characters)
{
    const QString sentence = KeyedText::key(u"The float gauge was read every fifteen minutes.");
    ASSERT_EQ(sentence, u"thefloatgaugewasreadeveryfifteenminutes");
    const QString marked = u"e\u0301"_qs + QString(15, u'x') + QString(20, u'z');
    struct Case {
        QString highlight;
        QString sentence;
        std::optional<int> page;
        int want;
        bool right;
    };
    const QList<Case> cases = {
        {sentence, sentence, 2, 2, true},
        // The middle may differ (a running head or a hyphen between): the ends decide.
        {u"thefloatgaugewasXXXXXXXXeveryfifteenminutes"_qs, sentence, 2, 2, true},
        {u"thefloatgaugewasreadeveryfifteenminute"_qs, sentence, 2, 2, false},
        {u"hefloatgaugewasreadeveryfifteenminutes"_qs, sentence, 2, 2, false},
        {sentence + u"andmore"_qs, sentence, 2, 2, false},
        {sentence, sentence, 3, 2, false},
        {sentence, sentence, std::nullopt, 2, false},
        // A key shorter than 16 characters must stand whole at both ends.
        {u"shortkeyshor"_qs, u"shortkeyshor"_qs, 0, 0, true},
        {u"shortkeyshorX"_qs, u"shortkeyshor"_qs, 0, 0, false},
        {u"Xshortkeyshor"_qs, u"shortkeyshor"_qs, 0, 0, false},
        // Characters as a reader counts them: a letter with its mark is one, so the first 16 reach
        // one letter further than 16 UTF-16 units would.
        {marked, marked, 1, 1, true},
        {u"e\u0301"_qs + QString(14, u'x') + u'y' + QString(20, u'z'), marked, 1, 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OriginalCheck::highlightRight(c.highlight, c.sentence, c.page, c.want), c.right)
            << c.highlight.toStdString() << " / " << c.sentence.toStdString();
}

TEST(OriginalCheck, TheScrollTargetIsThreeAfterTheSecondPagesFirstWhileOnThatPage)
{
    struct Case {
        QList<int> pages;
        std::optional<int> target;
    };
    const QList<Case> cases = {
        // Four sentences on page 1 with a page after it: the fourth.
        {{0, 0, 1, 1, 1, 1, 2, 2}, 5},
        // Three: the fourth sentence from there is on page 2.
        {{0, 0, 1, 1, 1, 2, 2}, std::nullopt},
        // Page 1 is the last page: its last sentence, with one to three of them.
        {{0, 0, 1}, 2},
        {{0, 0, 1, 1, 1}, 4},
        {{0, 1, 1, 1, 1, 1, 1}, 4},
        // One page, or none.
        {{0, 0, 0}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OriginalCheck::scrollTarget(OriginalCheck::pageStarts(c.pages), c.pages), c.target) << c.pages.size();
}

TEST_F(ReadCheckWaits, SettlingReturnsAStoppedSessionAtOnceAndGivesUpAfter600Waits)
{
    int reads = 0;
    std::optional<QString> got;
    keep(UnlockCheck::settled([&reads] {
             ++reads;
             return u"failed This PDF is locked."_qs;
         }),
         got);
    EXPECT_EQ(got, u"failed This PDF is locked."_qs);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // Without a session, or while building, it waits; a session that turns ready is seen at the next look.
    got.reset();
    keep(UnlockCheck::settled([this] { return clock.now() < 0.5 ? u"none"_qs : clock.now() < 0.95 ? u"building"_qs : u"ready"_qs; }),
         got);
    clock.advance(0.9);
    EXPECT_FALSE(got);
    clock.advance(0.2);
    EXPECT_EQ(got, u"ready"_qs);

    got.reset();
    reads = 0;
    keep(UnlockCheck::settled([&reads] {
             ++reads;
             return u"building"_qs;
         }),
         got);
    clock.advance(119.9);
    EXPECT_FALSE(got);
    EXPECT_EQ(reads, 600);
    clock.advance(0.2);
    EXPECT_EQ(got, u"building"_qs);
    EXPECT_EQ(reads, 601);
}

TEST_F(ReadCheckWaits, SettleWaitsForTheScriptThenForThePageAtMost30Pauses)
{
    // The pane never turns: 30 pauses, then the page it shows.
    CheckWaits::Continuation<std::optional<int>> script;
    int reads = 0;
    std::optional<int> got;
    keep(OriginalCheck::settle(5, answer(script), [&reads] {
             ++reads;
             return 2;
         }),
         got);
    clock.advance(1);
    EXPECT_EQ(reads, 0) << "nothing is read before the script has run";
    script.callback()(std::nullopt);
    clock.advance(2.95);
    EXPECT_FALSE(got);
    clock.advance(0.1);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(reads, 31);

    // The pane turns after 0.35 s: the fourth look sees it.
    CheckWaits::Continuation<std::optional<int>> ran;
    ran.callback()(0);
    const double from = clock.now();
    got.reset();
    keep(OriginalCheck::settle(5, answer(ran), [&] { return clock.now() - from < 0.35 ? 2 : 5; }), got);
    clock.advance(0.35);
    EXPECT_FALSE(got);
    clock.advance(0.1);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(clock.pendingTimers(), 0);
}
