// The keyring item of the API key, against a real Secret Service (gnome-keyring in a session bus
// of its own; see with-keyring.sh).
#include "Assistant/ClaudeSettings.h"
#include "Assistant/KeychainKeyStore.h"

#include <TavixClaude/ClaudeError.h>

#include <Foundation/Defaults.h>
#include <Keychain/SecretStore.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The key the run stores; with-keyring.sh fails the run when it shows in the output.
const QString sentinel = u"sk-ant-sentinel-7f3a9c"_s;

QString secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(u"secret-tool"_s, arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QStringList itemQuery()
{
    return {u"service"_s, KeychainKeyStore::service(), u"account"_s, u"api-key"_s};
}

class Keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SecretStore::hasSessionBus()) << "run under with-keyring.sh";
        KeychainKeyStore().writeKey(std::nullopt);
    }
    KeychainKeyStore store;
};

TEST_F(Keyring, KeysRoundTripAndStayOneItem)
{
    EXPECT_EQ(store.readKey(), std::nullopt);
    store.writeKey(u"sk-first"_s);
    EXPECT_EQ(store.readKey(), u"sk-first"_s);
    store.writeKey(u"sk-second ü"_s);
    EXPECT_EQ(store.readKey(), u"sk-second ü"_s);
    // One item, holding the second key.
    const QString found = secretTool(QStringList{u"search"_s, u"--all"_s} + itemQuery());
    EXPECT_EQ(found.count(u"secret = "_s), 1) << found.toStdString();
    EXPECT_TRUE(found.contains(u"secret = sk-second ü"_s));
    store.writeKey(u""_s);
    EXPECT_EQ(store.readKey(), std::nullopt);
    store.writeKey(u"sk-third"_s);
    store.writeKey(std::nullopt);
    EXPECT_EQ(store.readKey(), std::nullopt);
    EXPECT_EQ(secretTool(QStringList{u"search"_s, u"--all"_s} + itemQuery()).count(u"secret = "_s), 0);
}

TEST_F(Keyring, SecretToolReadsAndWritesTheSameItem)
{
    store.writeKey(u"sk-from-us"_s);
    EXPECT_EQ(secretTool(QStringList{u"lookup"_s} + itemQuery()), u"sk-from-us"_s);
    secretTool(QStringList{u"store"_s, u"--label=by hand"_s} + itemQuery(), "sk-from-tool");
    EXPECT_EQ(store.readKey(), u"sk-from-tool"_s);
    // Bytes that are not UTF-8 are no key.
    secretTool(QStringList{u"store"_s, u"--label=by hand"_s} + itemQuery(), "sk-\xff\xfe");
    EXPECT_EQ(store.readKey(), std::nullopt);
}

TEST_F(Keyring, AFailedWriteKeepsTheOldKey)
{
    store.writeKey(u"sk-old"_s);
    KeychainKeyStore elsewhere(u"/org/freedesktop/secrets/collection/missing"_s);
    try {
        elsewhere.writeKey(u"sk-new"_s);
        ADD_FAILURE() << "stored in a collection that does not exist";
    } catch (const ClaudeError &error) {
        EXPECT_EQ(error.kind, ClaudeError::Kind::network);
        EXPECT_FALSE(error.text.contains(u"sk-new"_s));
    }
    EXPECT_EQ(store.readKey(), u"sk-old"_s);
}

TEST_F(Keyring, WithoutABusReadsNothingAndWritesFail)
{
    store.writeKey(u"sk-kept"_s);
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    EXPECT_FALSE(SecretStore::hasSessionBus());
    EXPECT_EQ(store.readKey(), std::nullopt);
    EXPECT_THROW(store.writeKey(u"sk-lost"_s), ClaudeError);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(store.readKey(), u"sk-kept"_s);
}

// The settings find the stored key; the key itself is in no file the run leaves.
TEST_F(Keyring, TheKeyIsWrittenNowhereElse)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(u"defaults.json"_s));
    ClaudeSettings settings({nullptr, std::make_shared<KeychainKeyStore>(), true}, &defaults);
    settings.set({true, true});
    EXPECT_FALSE(settings.hasKey());
    settings.services().keys->writeKey(sentinel);
    settings.refreshKey();
    EXPECT_TRUE(settings.hasKey());
    settings.setStreaming(true);

    const QByteArray secret = sentinel.toUtf8();
    QStringList roots{folder.path()};
    if (qEnvironmentVariableIsSet("LW_KEYRING_HOME"))
        roots.append(qEnvironmentVariable("LW_KEYRING_HOME"));
    int files = 0;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++files;
            EXPECT_FALSE(file.readAll().contains(secret)) << file.fileName().toStdString();
        }
    }
    EXPECT_GE(files, 2); // the defaults file and the keyring's own
}

} // namespace
