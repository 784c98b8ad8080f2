// The book report of "--book-report": how the book was made and shown, the runs reading passes
// over, and measures taken in the shown page by scripts run one after another.

#include "BookSession.h"

#include "BookWeb.h"

#include <Foundation/Clock.h>
#include <Foundation/Files.h>
#include <Foundation/Numbers.h>
#include <TavixCore/ReaderPalette.h>
#include <TavixCore/ReferenceList.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Every image counted once the page has loaded (the load waits for them): good when it decoded
// to at least the size its attributes give it.
const QString pictureScript = QStringLiteral(R"((() => {
  const all = Array.from(document.images);
  const good = all.filter((i) => i.complete && i.naturalWidth > 0
    && i.naturalWidth >= Number(i.getAttribute("width") || 0)
    && i.naturalHeight >= Number(i.getAttribute("height") || 0)).length;
  return good + " of " + all.length;
})())");

const QString styleScript = QStringLiteral(R"((() => {
  const body = getComputedStyle(document.body);
  const main = document.querySelector("main");
  return ["line_height " + body.lineHeight, "font_size " + body.fontSize,
          "measure " + (main ? getComputedStyle(main).maxWidth : ""),
          "letter " + body.letterSpacing, "word " + body.wordSpacing].join("\n");
})())");

const QString dimScript = QStringLiteral(R"((() => {
  const s0 = document.getElementById("s0"), s1 = document.getElementById("s1");
  if (!s0 || !s1) return "dim -";
  const transition = s1.style.transition;
  s1.style.transition = "none";
  s0.classList.add("now");
  const opacity = getComputedStyle(s1).opacity;
  s0.classList.remove("now");
  s1.style.transition = transition;
  return "dim " + opacity;
})())");

const QString themeScript = QStringLiteral(R"((() => {
  const main = document.querySelector("main") || document.body;
  const root = document.documentElement;
  const equation = document.createElement("div");
  equation.className = "equation";
  const formula = document.createElement("img");
  equation.appendChild(formula);
  const figure = document.createElement("figure");
  figure.className = "picture";
  const picture = document.createElement("img");
  figure.appendChild(picture);
  main.appendChild(equation);
  main.appendChild(figure);
  const filter = getComputedStyle(formula).filter;
  equation.classList.add("now");
  const lit = getComputedStyle(formula);
  const now = lit.filter + "/" + lit.mixBlendMode;
  const p = getComputedStyle(picture);
  const shown = p.mixBlendMode + "/" + p.backgroundColor + "/" + p.filter;
  equation.remove();
  figure.remove();
  const rootStyle = getComputedStyle(root);
  return ["page_bg " + rootStyle.backgroundColor, "text_color " + getComputedStyle(document.body).color,
          "theme " + root.getAttribute("data-theme"), "tone " + root.getAttribute("data-tone"),
          "equation_filter " + filter, "equation_now " + now,
          "now_bg " + rootStyle.getPropertyValue("--now").trim(), "picture " + shown].join("\n");
})())");

// Called with the test palette's style text and tone; puts the page's own back.
const QString paletteScript = QStringLiteral(R"(((css, tone) => {
  const root = document.documentElement;
  const style = document.getElementById("palette");
  const kept = style ? style.textContent : "";
  const keptTone = root.getAttribute("data-tone");
  const keptTheme = root.getAttribute("data-theme");
  tavix.theme("custom");
  tavix.palette(css, tone);
  const main = document.querySelector("main") || document.body;
  const equation = document.createElement("div");
  equation.className = "equation";
  const formula = document.createElement("img");
  equation.appendChild(formula);
  main.appendChild(equation);
  const lines = ["live_page_bg " + getComputedStyle(root).backgroundColor,
                 "live_equation_filter " + getComputedStyle(formula).filter];
  equation.remove();
  tavix.palette(kept, keptTone === null ? "" : keptTone);
  if (keptTone === null) root.removeAttribute("data-tone");
  if (keptTheme === null) root.removeAttribute("data-theme"); else tavix.theme(keptTheme);
  return lines.join("\n");
}))");

// A JavaScript string literal of `text`.
QString literal(const QString &text)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

QString paletteCall()
{
    const ReaderPalette test(ReaderRGB{16, 32, 42}, ReaderRGB{224, 240, 232});
    return paletteScript + u'(' + literal(test.css()) + u", "_qs + literal(test.tone()) + u')';
}

std::optional<QString> answerText(const QVariant &answer)
{
    if (answer.typeId() != QMetaType::QString)
        return std::nullopt;
    return answer.toString();
}

// The scripts after the picture count, asked one at a time; each answer adds its lines.
struct ReportGathering : std::enable_shared_from_this<ReportGathering> {
    QPointer<BookSession> session;
    BookWeb *web = nullptr; // the session's, alive while it is
    QString text;
    QStringList scripts;
    std::function<void(const QString &report)> finish;

    void step()
    {
        if (!session)
            return;
        if (scripts.isEmpty()) {
            finish(text);
            return;
        }
        web->evaluate(scripts.takeFirst(), [self = shared_from_this()](const QVariant &answer) {
            if (const std::optional<QString> lines = answerText(answer))
                self->text += *lines + u'\n';
            self->step();
        });
    }
};

} // namespace

QString BookSession::runs(const QList<ChunkRange> &runs)
{
    if (runs.isEmpty())
        return QStringLiteral("none");
    QStringList out;
    for (const ChunkRange &run : runs)
        out.append(QString::number(run.lower) + u"..<"_qs + QString::number(run.upper));
    return out.join(u' ');
}

QString BookSession::pagesFile(const QList<int> &pages, const QList<SpeechChunk> &chunks)
{
    QStringList lines;
    for (qsizetype i = 0; i < chunks.size() && i < pages.size(); ++i)
        lines.append(QString::number(pages[i]) + u'\t' + QString(chunks[i].text).replace(u'\n', u' '));
    return lines.join(u'\n') + u'\n';
}

QString BookSession::reportHead() const
{
    QString out = Numbers::format("book_source %s\nmade_ms %.0f\nshown_ms %.0f\nsentences %d\n",
                                  m_source.toUtf8().constData(), m_madeIn * 1000,
                                  (m_setup.clock->now() - m_opened) * 1000, int(m_chunks.size()));
    if (m_previewIn)
        out += Numbers::format("preview_ms %.0f\npreview_sentences %d\n", *m_previewIn * 1000,
                               int(m_previewChunks.size()));
    const QList<ChunkRange> none;
    out += u"skipped_runs "_qs + runs(m_skipsReferences ? ReferenceList::runs(m_chunks) : none) + u'\n';
    out += u"footnote_runs "_qs + runs(m_readsFootnotes ? none : m_footnotes) + u'\n';
    out += u"footnotes "_qs + runs(m_footnotes) + u'\n';
    out += u"table_runs "_qs + runs(m_skipsTables ? m_tables : none) + u'\n';
    out += u"tables "_qs + runs(m_tables) + u'\n';
    out += u"notice "_qs + (m_notice.isEmpty() ? u"none"_qs : m_notice) + u'\n';
    out += u"preparing_recognition "_qs + (m_preparingSeen ? u"shown"_qs : u"never"_qs) + u'\n';
    return out;
}

void BookSession::writeReport(const QString &path, std::function<void()> then)
{
    const QPointer<BookSession> self(this);
    auto gathering = std::make_shared<ReportGathering>();
    gathering->session = this;
    gathering->web = m_web.get();
    gathering->text = reportHead();
    gathering->scripts = {styleScript, dimScript, themeScript, paletteCall()};
    gathering->finish = [self, path, then = std::move(then)](const QString &report) {
        if (!self)
            return;
        if (self->pages.size() == self->m_chunks.size())
            (void)Files::replaceAtomically(path + u".pages"_qs, pagesFile(self->pages, self->m_chunks).toUtf8());
        (void)Files::replaceAtomically(path, report.toUtf8());
        then();
    };
    m_web->evaluate(pictureScript, [gathering](const QVariant &answer) {
        if (!gathering->session)
            return;
        gathering->text += u"pictures_shown "_qs + answerText(answer).value_or(u"unknown"_qs) + u'\n';
        gathering->session->applyView();
        gathering->step();
    });
}
