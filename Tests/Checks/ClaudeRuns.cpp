// The assistant check's runs, without a network where the runner can take it away: the whole
// run on copies of the article and the scan, a one-page document that cannot pass, and a scan
// path that names the text PDF, which is refused before anything starts.

#include "Runs.h"

using Judge::text;

namespace {

// The copies the run works on, made in its folder.
Judge::Command copies(const QString &commands) { return {QStringLiteral("sh"), {QStringLiteral("-c"), commands}}; }

// The settings never hold a key of the assistant.
const Judge::Command noAssistantSettings{
    QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("test ! -d home/.config || ! grep -rq 'claude[.]' home/.config")}, 0, {}};

} // namespace

QList<CheckRun> claudeRuns()
{
    QList<CheckRun> runs;
    const QStringList fixtures = {"article.pdf", "scan.pdf"};
    CheckRun whole{QStringLiteral("claude"),
                   fixtures,
                   {"--claude-check", "c.txt", "--claude-scan", "scan-copy.pdf", "--claude-text", "text.pdf", "paper.pdf"},
                   {},
                   "c.txt",
                   false,
                   120,
                   Judge::Expect{
                       .lines = {text("off shown true pending false sent 0 key_reads 0"),
                                 text("consent asked true on false sent 0 key_reads 0"), text("on true has_key true"),
                                 "prepared pages 3 estimate .*\\$.* sent 0", text("sent 1 markers true pdf_bytes false key_in_body false"),
                                 text("answer sentences 3 checks verified,quoteNotFound,uncited pages 2,1,- cost true"),
                                 "opened page 2 selection \\S.*",
                                 text("streamed early true body_stream true turns +1 checks verified,quoteNotFound,uncited left 0"),
                                 text("refused early true answer false error true left 0"),
                                 text("cancelled early true busy false turns +1 left 0 note true"), text("off again pending false sent 4"),
                                 text("windows other_on true after_off pending false ready false sent 4"),
                                 text("scan blank_refused true after_text pages 3 sent 4 card_plain true"),
                                 text("support no_claim true no_source true pages 3/3 claim_sent true turn_source text.pdf check verified "
                                      "opened text.pdf page 2 here false arriving text.pdf"),
                                 text("compare no_earlier true same_file true pages 3/3 markers 3 earlier 3/3 card true shape true "
                                      "turn_source - check verified")},
                       .absent = {".* WRONG"},
                       .last = text("claude ok"),
                       .status = 0,
                       .commands = {{"cmp", {"scan-copy.pdf", "text.pdf"}}, noAssistantSettings},
                   }};
    whole.setup = {copies("cp article.pdf paper.pdf && cp article.pdf text.pdf && cp scan.pdf scan-copy.pdf")};
    whole.offline = true;
    runs.append(whole);

    CheckRun onePage{QStringLiteral("claude.onePage"),
                     {"one-column.pdf"},
                     {"--claude-check", "c.txt", "one-column.pdf"},
                     {},
                     "c.txt",
                     false,
                     120,
                     Judge::Expect{
                         .lines = {"answer .* WRONG", "windows .*", text("claude FAILED")},
                         .absent = {"scan .*", "support .*"},
                         .last = text("claude FAILED"),
                         .status = 1,
                         .commands = {noAssistantSettings},
                     }};
    onePage.offline = true;
    runs.append(onePage);

    CheckRun scanIsText{QStringLiteral("claude.scanIsText"),
                        fixtures,
                        {"--claude-check", "c.txt", "--claude-scan", "text.pdf", "--claude-text", "./text.pdf", "paper.pdf"},
                        {},
                        "c.txt",
                        false,
                        60,
                        Judge::Expect{
                            .status = 1,
                            .commands = {{"cmp", {"text.pdf", "{fixtures}/article.pdf"}}},
                            .reported = false,
                        }};
    scanIsText.setup = {copies("cp article.pdf paper.pdf && cp article.pdf text.pdf")};
    scanIsText.offline = true;
    runs.append(scanIsText);
    return runs;
}
