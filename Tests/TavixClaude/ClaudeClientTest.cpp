#include <TavixClaude/ClaudeClient.h>

#include <TavixClaude/ClaudeError.h>

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Kind = ClaudeError::Kind;

// Keeps the key in memory and counts how often it is read.
class MemoryKeyStore final : public ClaudeKeyStore {
public:
    std::optional<QString> key;
    int reads = 0;
    std::optional<QString> readKey() override
    {
        ++reads;
        return key;
    }
    void writeKey(const std::optional<QString> &k) override { key = k; }
};

const QString host = u"https://api.example.test"_s;

ClaudeRequest withPages(QList<PageText> pages)
{
    return ClaudeRequest(ClaudeModel::haiku, u"Q"_s, pages, {}, {}, {}, {}, ClaudeRequest::defaultMaxTokens);
}

TEST(ClaudeClient, RefusalsComeInOrderAndEarlierOnesNeverReadTheKey)
{
    const ClaudeRequest some = withPages({{1, u"Text"_s}});
    const ClaudeRequest none = withPages({});
    const struct {
        const char *name;
        ClaudeSwitches switches;
        const ClaudeRequest *request;
        QString host;
        std::optional<QString> key;
        Kind refusal;
        int reads;
    } cases[] = {
        {"off beats everything", {false, false}, &none, u"ftp://x"_s, {}, Kind::off, 0},
        {"no consent", {true, false}, &none, u"ftp://x"_s, {}, Kind::noConsent, 0},
        {"nothing to send", {true, true}, &none, u"ftp://x"_s, {}, Kind::nothingToSend, 0},
        {"a host that is refused", {true, true}, &some, u"ftp://x"_s, {}, Kind::network, 0},
        {"no key", {true, true}, &some, host, {}, Kind::noKey, 1},
        {"a key of white space only", {true, true}, &some, host, u" \t\r\n"_s, Kind::noKey, 1},
    };
    for (const auto &c : cases) {
        MemoryKeyStore keys;
        keys.key = c.key;
        const ClaudeClient client(c.host, keys);
        try {
            client.prepare(*c.request, c.switches, false);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const ClaudeError &error) {
            EXPECT_EQ(error.kind, c.refusal) << c.name;
            if (error.kind == Kind::network) {
                EXPECT_TRUE(error.text.contains(u"\"claude.host\"")) << c.name;
            }
        }
        EXPECT_EQ(keys.reads, c.reads) << c.name;
    }
}

TEST(ClaudeClient, PreparedRequestCarriesTheTrimmedKeyAndTheBody)
{
    MemoryKeyStore keys;
    keys.key = u"  sk-test-123\n"_s;
    const ClaudeClient client(host, keys);
    const ClaudeRequest request = withPages({{1, u"Text"_s}});
    for (const bool stream : {false, true}) {
        const ClaudeHTTPRequest http = client.prepare(request, {true, true}, stream);
        EXPECT_EQ(http.url, QUrl(u"https://api.example.test/v1/messages"_s));
        EXPECT_EQ(http.headers, (QMap<QString, QString>{{u"x-api-key"_s, u"sk-test-123"_s},
                                                         {u"anthropic-version"_s, u"2026-10-21"_s},
                                                         {u"content-type"_s, u"application/json"_s}}));
        EXPECT_EQ(http.body, request.body(stream));
    }
}

TEST(ClaudeClient, AcceptedHosts)
{
    const struct {
        QString host;
        bool loopbackHttp;
        QString endpoint; // empty: refused
    } cases[] = {
        {u"https://api.anthropic.com"_s, false, u"https://api.anthropic.com/v1/messages"_s},
        {u"https://api.example.test/"_s, false, u"https://api.example.test/v1/messages"_s},
        {u"https://127.0.0.1:8443"_s, false, u"https://127.0.0.1:8443/v1/messages"_s},
        {u"https://api.example.test/v1"_s, false, {}},
        {u"https://api.example.test?x=1"_s, false, {}},
        {u"https://api.example.test#f"_s, false, {}},
        {u"https://user:pw@api.example.test"_s, false, {}},
        {u"http://api.example.test"_s, false, {}},
        {u"http://127.0.0.1:8080"_s, false, {}},
        {u"http://127.0.0.1:8080"_s, true, u"http://127.0.0.1:8080/v1/messages"_s},
        {u"http://[::1]:8080"_s, true, u"http://[::1]:8080/v1/messages"_s},
        {u"http://localhost:8080"_s, true, {}},
        {u"http://127.0.0.1.example.test"_s, true, {}},
        {u"http://10.0.0.1"_s, true, {}},
        {u"api.example.test"_s, false, {}},
        {u""_s, false, {}},
        {u"file:///etc/passwd"_s, false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClaudeClient::endpoint(c.host, c.loopbackHttp), QUrl(c.endpoint)) << c.host.toStdString();
}

} // namespace
