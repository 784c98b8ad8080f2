/*
 * Checks how reader preferences are loaded from a JSON file and how changes get back into it. Each
 * test builds its own Store, which writes the wanted values into a temporary folder before
 * Defaults opens the path, and ReadPrefs then works on that Defaults. The tests go from an empty
 * store, through one stored value at a time, to changes read back by a second Defaults on the same
 * path.
 */
#include <TavixCore/ReadPrefs.h>

#include <Foundation/Defaults.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "Printers.h"

#include <gtest/gtest.h>

namespace {

class Store {
public:
    explicit Store(const QJsonObject &values = {})
    {
        // With no values no file is written, so Defaults is given a path where nothing exists yet.
        if (!values.isEmpty()) {
            QFile file(path());
            file.open(QIODevice::WriteOnly);
            file.write(QJsonDocument(values).toJson());
        }
        // The QFile above is flushed and closed as its block ends, so the values are on disk
        // before Defaults gets the path.
        defaults = std::make_unique<Defaults>(path());
    }
    QString path() const { return dir.filePath(u"defaults.json"_qs); }
    // Declared before defaults and so destroyed after it: the folder outlives the Defaults that
    // uses a file in it.
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
};

} // namespace

TEST(ReadPrefs, EmptyStoreGivesTheDefaults)
{
    Store store;
    const ReadPrefs prefs(*store.defaults);
    EXPECT_EQ(prefs.theme(), ReaderTheme::light);
    EXPECT_EQ(prefs.font(), ReaderFont::serif);
    EXPECT_EQ(prefs.textSize(), 19);
    EXPECT_EQ(prefs.leading(), ReaderLeading::normal);
    EXPECT_EQ(prefs.measure(), ReaderMeasure::medium);
    EXPECT_EQ(prefs.tracking(), ReaderTracking::normal);
    EXPECT_EQ(prefs.customPage(), u"#FAFAF7"_qs);
    EXPECT_EQ(prefs.customText(), u"#1A1A1A"_qs);
    EXPECT_FALSE(prefs.dimsAround());
    EXPECT_TRUE(prefs.skipsCitations());
    EXPECT_TRUE(prefs.skipsReferences());
    EXPECT_FALSE(prefs.readsFootnotes());
    EXPECT_FALSE(prefs.skipsTables());
    EXPECT_TRUE(prefs.keepsBooks());
}

TEST(ReadPrefs, StoredValuesAndTheirFallbacks)
{
    // A predicate, rather than an expected value, lets one table check preferences of different
    // types; the label names the failing row.
    struct Case { QJsonObject stored; std::function<bool(const ReadPrefs &)> holds; const char *what; };
    const Case cases[] = {
        {{{"view.textSize", 11.5}}, [](const ReadPrefs &p) { return p.textSize() == 19; }, "11.5 is too small"},
        {{{"view.textSize", 41}}, [](const ReadPrefs &p) { return p.textSize() == 19; }, "41 is too large"},
        {{{"view.textSize", 40}}, [](const ReadPrefs &p) { return p.textSize() == 40; }, "40 is kept"},
        {{{"view.textSize", "20"}}, [](const ReadPrefs &p) { return p.textSize() == 19; }, "a string is no size"},
        {{{"view.tracking", "Wide"}}, [](const ReadPrefs &p) { return p.tracking() == ReaderTracking::normal; }, "Wide"},
        {{{"view.tracking", "wider"}}, [](const ReadPrefs &p) { return p.tracking() == ReaderTracking::wider; }, "wider"},
        {{{"view.theme", "night"}}, [](const ReadPrefs &p) { return p.theme() == ReaderTheme::night; }, "night"},
        {{{"view.theme", "Night"}}, [](const ReadPrefs &p) { return p.theme() == ReaderTheme::light; }, "Night"},
        {{{"view.leading", "double"}}, [](const ReadPrefs &p) { return p.leading() == ReaderLeading::double_; }, "double"},
        {{{"read.skipCitations", "false"}}, [](const ReadPrefs &p) { return p.skipsCitations(); }, "string flag"},
        {{{"read.keepBooks", false}}, [](const ReadPrefs &p) { return !p.keepsBooks(); }, "keepBooks off"},
        {{{"read.footnotes", true}}, [](const ReadPrefs &p) { return p.readsFootnotes(); }, "footnotes on"},
        {{{"view.customPage", "not hex"}}, [](const ReadPrefs &p) { return p.customPage() == u"not hex"; }, "kept as stored"},
    };
    for (const Case &c : cases) {
        // A new store for each row, so a value stored by one case cannot hide a missing fallback
        // in the next.
        Store store(c.stored);
        EXPECT_TRUE(c.holds(ReadPrefs(*store.defaults))) << c.what;
    }
}

TEST(ReadPrefs, ChangesAreAnnouncedFirstAndWrittenAtOnce)
{
    Store store;
    ReadPrefs prefs(*store.defaults);
    QList<ReaderTheme> seen;
    // The slot reads the theme while the signal is being delivered. Had setTheme stored the value
    // first, the first entry would be custom instead of light.
    QObject::connect(&prefs, &ReadPrefs::willChange, [&] { seen.append(prefs.theme()); });
    prefs.setTheme(ReaderTheme::custom);
    prefs.setTextSize(55); // not validated
    prefs.setTracking(ReaderTracking::wide);
    prefs.setKeepsBooks(false);
    prefs.setCustomPage(u"#102030"_qs);
    EXPECT_EQ(seen.first(), ReaderTheme::light); // told before the value changed

    // Opened while the first Defaults is still alive and with no save call in between, so the
    // values can be found here only if the setters have already written them.
    const Defaults reread(store.path());
    EXPECT_EQ(reread.string(u"view.theme"_qs), u"custom"_qs);
    EXPECT_EQ(reread.number(u"view.textSize"_qs), 55);
    EXPECT_EQ(reread.string(u"view.tracking"_qs), u"wide"_qs);
    EXPECT_EQ(reread.boolean(u"read.keepBooks"_qs), false);
    EXPECT_EQ(reread.string(u"view.customPage"_qs), u"#102030"_qs);
    // The cast is there for the constructor's parameter. Since reread is a const object, again is
    // const as well and is only read from.
    const ReadPrefs again(const_cast<Defaults &>(reread));
    EXPECT_EQ(again.theme(), ReaderTheme::custom);
    EXPECT_EQ(again.textSize(), 19); // out of range when loaded
}
