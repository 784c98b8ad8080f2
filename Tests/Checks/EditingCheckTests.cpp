#include "Checks/CheckFrame.h"
#include "Checks/EditingCheck.h"
#include "Checks/FormsCheck.h"
#include "Checks/OCRCheck.h"
#include "Checks/PagesCheck.h"
#include "Checks/QPDFCheck.h"
#include "Commands/TextRecognition.h"
#include "Document/TavixDocument.h"

#include <App/Document.h>
#include <App/UndoManager.h>
#include <Foundation/Clock.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A document with an undo history and nothing else.
class BareDocument : public Document {
public:
    void read(const QString &) override {}
    void makeWindowControllers() override {}
    void write(const QString &) override {}
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

QCoro::Task<> undoStep(EditingCheck check, Document *document)
{
    check.add(QStringLiteral("started"));
    auto stepping = check.step(document, false, QStringLiteral("clean_undo"), false);
    co_await std::move(stepping);
    check.stop(QStringLiteral("done"));
}

// Runs an undo step whose undo action is `action` under a 90 s watchdog on a virtual clock.
void runStep(const QString &out, std::function<void()> action)
{
    VirtualClock clock;
    CheckFrame::setClock(&clock);
    BareDocument document;
    document.undoManager()->registerUndo(std::move(action));
    EditingCheck check(out, 90);
    undoStep(check, &document);
    QCoreApplication::processEvents();
    clock.advance(89.99);
    check.add(QStringLiteral("still waiting"));
    clock.advance(0.02);
    std::exit(99); // the check ends the process before this
}

QCoro::Task<> settled(EditingCheck check, Document *document, bool &done)
{
    auto settling = check.settle(document);
    co_await std::move(settling);
    done = true;
}

class EditingCheckEnd : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(EditingCheckEnd, AStepWhoseUndoSwapsNoFileWaitsForTheWholeWatchdog)
{
    const QString out = dir.filePath("r.txt");
    EXPECT_EXIT(runStep(out, [] {}), testing::ExitedWithCode(1), "");
    EXPECT_EQ(contents(out), "started\nstill waiting\ntimeout\n");
}

TEST_F(EditingCheckEnd, ARefusedSwapEndsTheReportWithTheStepsRefusedLine)
{
    // What a swap that refuses does after showing its message.
    const QString out = dir.filePath("r.txt");
    EXPECT_EXIT(runStep(out, [] { TextRecognition::afterReopen(nullptr); }), testing::ExitedWithCode(1), "");
    EXPECT_EQ(contents(out), "started\nclean_undo refused\n");
}

TEST(EditingCheck, SettleSleepsOnlyWhileAnUndoGroupStaysOpen)
{
    VirtualClock clock;
    CheckFrame::setClock(&clock);
    QTemporaryDir dir;
    BareDocument document;
    {
        EditingCheck check(dir.filePath("r.txt"), 90);
        bool done = false;
        settled(check, &document, done);
        EXPECT_TRUE(done);
        EXPECT_TRUE(check.lines().isEmpty());
        EXPECT_EQ(clock.pendingTimers(), 1); // the watchdog alone
    }
    {
        EditingCheck check(dir.filePath("r.txt"), 90);
        document.undoManager()->beginGrouping();
        bool done = false;
        settled(check, &document, done);
        clock.advance(2.99); // 59 sleeps would be over
        EXPECT_FALSE(done);
        clock.advance(0.02);
        EXPECT_TRUE(done);
        EXPECT_EQ(check.lines(), QStringList{"undo group never closed"});
        document.undoManager()->endGrouping();
    }
    CheckFrame::setClock(nullptr);
}

TEST(EditingCheck, PlansAndOutcomesAsTheReportsWriteThem)
{
    using PageTree::Item;
    EXPECT_EQ(PagesCheck::order(std::nullopt), "nil");
    EXPECT_EQ(PagesCheck::order(QList<Item>{}), "");
    EXPECT_EQ(PagesCheck::order(QList<Item>{Item::existing(4), Item::blank(612, 792), Item::existing(0)}), "4,-,0");

    using Outcome = TextRecognition::Outcome;
    EXPECT_EQ(OCRCheck::describe(Outcome{Outcome::Kind::noTextFound, nullptr, 0, 3, {}}), "noTextFound(pages: 3)");
    EXPECT_EQ(OCRCheck::describe(Outcome{Outcome::Kind::failed, nullptr, 0, 0, "It stopped. Try again."}),
              "failed(\"It stopped. Try again.\")");
    EXPECT_EQ(OCRCheck::describe(Outcome{Outcome::Kind::cancelled, nullptr, 0, 0, {}}), "cancelled");
}

TEST(QPDFCheck, TheHelperIsTheAppsWhenItIsTheQpdfOnThePath)
{
    const QByteArray path = qgetenv("PATH");
    const QByteArray configured = qgetenv("LW_QPDF");
    QTemporaryDir dir;
    const QString wrapper = dir.filePath("qpdf-wrapper");
    {
        QFile file(wrapper);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexec qpdf \"$@\"\n");
    }
    QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner);
    const struct {
        const char *name;
        QByteArray lwQpdf; // empty: unset
        QByteArray path;
        bool inApp;
    } cases[] = {
        {"LW_QPDF unset", {}, path, true},
        {"LW_QPDF names a wrapper that runs qpdf", QFile::encodeName(wrapper), path, false},
        {"LW_QPDF names something not executable", QFile::encodeName(dir.filePath("none")), path, true},
        {"no qpdf found", {}, QFile::encodeName(dir.path()), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lwQpdf.isEmpty())
            qunsetenv("LW_QPDF");
        else
            qputenv("LW_QPDF", c.lwQpdf);
        qputenv("PATH", c.path);
        EXPECT_EQ(QPDFCheck::helperInApp(), c.inApp);
    }
    qputenv("PATH", path);
    if (configured.isEmpty())
        qunsetenv("LW_QPDF");
    else
        qputenv("LW_QPDF", configured);
}

TEST(FormsCheck, TheSurveyKeepsItsKeysInOrderAndLeavesOutWhatIsAbsent)
{
    // A locale that writes decimal commas must not reach the numbers.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    const QList<FormsCheck::Want> survey = {
        {0, QRectF(72, 700, 14, 14), "size", "radio", true, std::nullopt, true},
        {1, QRectF(20.5, 80.25, 100, 60), "", "choice", std::nullopt, QString::fromUtf8("Grün \"neu\""), false},
        {2, QRectF(0, 0, 1e-3, 2), "reset", "other", std::nullopt, std::nullopt, false},
    };
    EXPECT_EQ(FormsCheck::json(survey),
              QString::fromUtf8("[{\"page\":0,\"rect\":[72,700,86,714],\"name\":\"size\",\"kind\":\"radio\",\"on\":true,\"touched\":true},"
                                "{\"page\":1,\"rect\":[20.5,80.25,120.5,140.25],\"name\":\"\",\"kind\":\"choice\",\"text\":\"Grün \\\"neu\\\"\","
                                "\"touched\":false},"
                                "{\"page\":2,\"rect\":[0,0,0.001,2],\"name\":\"reset\",\"kind\":\"other\",\"touched\":false}]")
                  .toUtf8());
    EXPECT_EQ(FormsCheck::json({}), "[]");
    QLocale::setDefault(before);
}
