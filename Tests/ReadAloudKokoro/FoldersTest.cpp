/*
 * Checks the stored engine and voice, the tuning values and the rule for which folder may be
 * deleted. Tuning looks at an environment variable first, then at the stored settings, then at the
 * caller's fallback; the tests give each source a different value so that the result shows which
 * one answered. Settings live in a JSON file in a temporary folder. The folder test redirects the
 * data directory, so it works on folders of its own.
 */
#include <ReadAloudKokoro/KokoroFolders.h>
#include <ReadAloudKokoro/KokoroVoices.h>

#include <Foundation/Defaults.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Sets a variable for one scope. It is removed afterwards, not put back to an earlier value, so
// two of these for the same name must not be nested.
struct Env {
    QByteArray name;
    explicit Env(const char *n, const char *value) : name(n) { qputenv(n, value); }
    ~Env() { qunsetenv(name.constData()); }
};
} // namespace

// The folder is declared first because the settings path is built from it. Each test gets a new
// fixture, so stored values do not carry over.
class KokoroSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(u"d.json"_qs)};
};

TEST_F(KokoroSettings, StoredEngineAndVoice)
{
    EXPECT_EQ(ReadAloudVoices::storedEngine(defaults), ReadAloudEngine::system);
    // Names must match exactly: "Kokoro" with a capital and an empty text both read as the system
    // engine.
    const std::pair<QString, ReadAloudEngine> cases[] = {
        {u"qwen"_qs, ReadAloudEngine::qwen}, {u"kokoro"_qs, ReadAloudEngine::kokoro},
        {u"Kokoro"_qs, ReadAloudEngine::system}, {u""_qs, ReadAloudEngine::system},
    };
    for (const auto &[stored, engine] : cases) {
        defaults.set(ReadAloudVoices::engineKey, stored);
        EXPECT_EQ(ReadAloudVoices::storedEngine(defaults), engine) << stored.toStdString();
    }
    // A value of another type is treated like an unknown name.
    defaults.set(ReadAloudVoices::engineKey, true);
    EXPECT_EQ(ReadAloudVoices::storedEngine(defaults), ReadAloudEngine::system);

    EXPECT_EQ(KokoroVoices::chosen(defaults), u"af_heart"_qs);
    defaults.set(KokoroVoices::key, u"bm_fable"_qs);
    EXPECT_EQ(KokoroVoices::chosen(defaults), u"bm_fable"_qs);
    // The trailing space is not trimmed, so this is an unknown voice and the default is used.
    defaults.set(KokoroVoices::key, u"bm_fable "_qs);
    EXPECT_EQ(KokoroVoices::chosen(defaults), u"af_heart"_qs);
    EXPECT_EQ(KokoroVoices::all().size(), 11);
    EXPECT_EQ(KokoroVoices::all()[7], (KokoroVoice{u"bf_emma"_qs, u"Emma"_qs, u"British"_qs}));
}

TEST_F(KokoroSettings, TuningFromEnvironmentThenDefaults)
{
    EXPECT_EQ(ReadAloudTuning::integer(u"LOOKAHEAD"_qs, 2, defaults), 2);
    defaults.set(u"readaloud.speech.tune.LOOKAHEAD"_qs, 3);
    EXPECT_EQ(ReadAloudTuning::integer(u"LOOKAHEAD"_qs, 2, defaults), 3);
    // The stored value is 3 and the fallback 2, so an expected 3 means the variable's text was
    // rejected and the settings answered. One sign is accepted; fractions, an empty text and a
    // number beyond 64 bits are not.
    const std::pair<const char *, qint64> cases[] = {
        {"5", 5}, {"+5", 5}, {"-7", -7}, {"five", 3}, {"5.5", 3}, {"", 3}, {"99999999999999999999", 3}, {"+-5", 3},
    };
    for (const auto &[value, expected] : cases) {
        Env env("READALOUD_TTS_LOOKAHEAD", value);
        EXPECT_EQ(ReadAloudTuning::integer(u"LOOKAHEAD"_qs, 2, defaults), expected) << value;
    }
    {
        Env env("READALOUD_TTS_LOOKAHEAD", "4");
        EXPECT_EQ(ReadAloudTuning::integer(u"lookahead"_qs, 2, defaults), 4);   // environment upper-cased
        // These settings are empty, so the 4 can come from the environment alone.
        EXPECT_EQ(ReadAloudTuning::integer(u"lookahead"_qs, 2, Defaults(dir.filePath(u"e.json"_qs))), 4);
    }
    // The variable is gone and 3 is stored under the upper-case name, which the lower-case key
    // does not find.
    EXPECT_EQ(ReadAloudTuning::integer(u"lookahead"_qs, 2, defaults), 2);          // defaults key as given

    defaults.set(u"readaloud.speech.tune.MEMORY_PRESSURE"_qs, true);
    EXPECT_TRUE(ReadAloudTuning::boolean(u"MEMORY_PRESSURE"_qs, false, defaults));
    // Here a variable that is set decides even when its text is not recognised: the stored true is
    // ignored. For integers, unreadable text falls through to the settings.
    for (const char *value : {"yes", "", "TRUE", "0"}) {
        Env env("READALOUD_TTS_MEMORY_PRESSURE", value);
        EXPECT_FALSE(ReadAloudTuning::boolean(u"MEMORY_PRESSURE"_qs, false, defaults)) << value;
    }
    for (const char *value : {"1", "true"}) {
        Env env("READALOUD_TTS_MEMORY_PRESSURE", value);
        EXPECT_TRUE(ReadAloudTuning::boolean(u"MEMORY_PRESSURE"_qs, false, Defaults(dir.filePath(u"e.json"_qs))));
    }
    // Stored text is read more loosely than a variable: its leading number counts, although "5.5"
    // was rejected above.
    defaults.set(u"readaloud.speech.tune.X"_qs, u"12 apples"_qs);
    EXPECT_EQ(ReadAloudTuning::integer(u"X"_qs, 2, defaults), 12);
    EXPECT_TRUE(ReadAloudTuning::boolean(u"X"_qs, false, defaults));
}

TEST(KokoroFolders, OnlyTheKokoroFolderBelowSupportOrTemporaryMayGo)
{
    // Below the temporary folder every Kokoro folder would pass, and the refusals further down
    // could not be tested.
    QTemporaryDir home(QDir::homePath() + u"/.lw-data-XXXXXX"_qs);   // outside the temporary folder
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString support = KokoroFolders::applicationSupport(u"org.example.App"_qs);
    EXPECT_EQ(support, home.path() + u"/org.example.App/"_qs);
    EXPECT_EQ(KokoroFolders::applicationSupport(std::nullopt), home.path() + u"/"_qs + KokoroFolders::developmentID + u'/');
    // This id is given the same folder as an empty one.
    EXPECT_EQ(KokoroFolders::applicationSupport(u"com.apple.x"_qs), KokoroFolders::applicationSupport(u""_qs));

    QDir().mkpath(support + u"Kokoro"_qs);
    QTemporaryDir outside(QDir::homePath() + u"/.lw-test-XXXXXX"_qs);
    QDir().mkpath(outside.path() + u"/Kokoro"_qs);
    QFile::link(support, home.path() + u"/alias"_qs);
    QDir().mkpath(home.path() + u"/org.example.App2/Kokoro"_qs);

    EXPECT_TRUE(KokoroFolders::mayDelete(support + u"Kokoro"_qs, u"org.example.App"_qs));
    // The alias links to the support folder, so the path must be resolved before it is compared.
    EXPECT_TRUE(KokoroFolders::mayDelete(home.path() + u"/alias/Kokoro"_qs, u"org.example.App"_qs));
    // The folder need not exist to be allowed.
    EXPECT_TRUE(KokoroFolders::mayDelete(QDir::tempPath() + u"/x/Kokoro"_qs, u"org.example.App"_qs));
    // The last name is compared with case: "kokoro" is refused even inside the support folder.
    EXPECT_FALSE(KokoroFolders::mayDelete(support + u"kokoro"_qs, u"org.example.App"_qs));
    EXPECT_FALSE(KokoroFolders::mayDelete(outside.path() + u"/Kokoro"_qs, u"org.example.App"_qs));
    // A sibling whose name merely begins with the support folder's name does not pass.
    EXPECT_FALSE(KokoroFolders::mayDelete(home.path() + u"/org.example.App2/Kokoro"_qs, u"org.example.App"_qs));
    // The variable belongs to the whole process and would redirect later tests as well.
    qunsetenv("XDG_DATA_HOME");
}
