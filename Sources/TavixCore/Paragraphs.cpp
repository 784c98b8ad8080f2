/*
 * Turns the rows of a leaf into drafts. blocks first finds figures and equations, then walks down
 * the rows: these, author blocks and tables become drafts of their own, while other rows gather as
 * pending lines. Before such a draft is added, flush sends the pending lines through paragraphs,
 * which keeps the drafts in reading order. paragraphs sorts lines into headings, text and
 * footnotes, then joins each to the last draft or starts a new one, by comparing it with the line
 * before and with edges measured over its whole input.
 */
#include <TavixCore/Paragraphs.h>

#include <TavixCore/Equations.h>
#include <TavixCore/Figures.h>
#include <TavixCore/HeadingTests.h>
#include <TavixCore/LayoutAnalyzer.h>
#include <TavixCore/LayoutSupport.h>
#include <TavixCore/Tables.h>
#include <TavixCore/TextTests.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>

#include <map>

namespace Layout {
namespace {

// The size that carries most characters of a row; ties go to the larger size.
double mainSize(const Row &row, double body)
{
    if (row.segments.isEmpty())
        return body;
    std::map<double, qsizetype, decltype(&ascending)> weights(ascending);
    for (const TextSegment &s : row.segments)
        weights[s.fontSize] += chars(s.text);
    auto best = weights.begin();
    for (auto it = weights.begin(); it != weights.end(); ++it)
        if (it->second > best->second || (it->second == best->second && it->first > best->first))
            best = it;
    return best->first;
}

// Two runs or more, none of them at 1.15 times the body size or above: for a body of 10 a run of
// 11.5 rules the row out.
bool isCellRow(const Row &row, double body)
{
    return row.segments.size() >= 2 && largest(row.segments, [](const TextSegment &s) { return s.fontSize; }) < body * 1.15;
}

enum class LineKind { heading, paragraph, footnote };

BlockKind blockKind(LineKind kind)
{
    switch (kind) {
    case LineKind::heading: return BlockKind::heading(0);
    case LineKind::footnote: return BlockKind::footnote();
    case LineKind::paragraph: break;
    }
    return BlockKind::paragraph();
}

// Goes back from a draft to its line kind, so that the next line can be compared with it; whatever
// is neither heading nor footnote counts as paragraph.
LineKind lineKind(const BlockKind &kind)
{
    return kind.isHeading() ? LineKind::heading : kind.isFootnote() ? LineKind::footnote : LineKind::paragraph;
}

// What the paragraph builder keeps of each draft beside the draft itself.
struct Span {
    double firstX = 0;
    double lastRight = 0;
    qsizetype lines = 0;
    // Left edge of the second line; unset while the draft has one line.
    std::optional<double> secondX;
    // The first line had no line before it, or a gap of more than 1.45 steps above it.
    bool spaced = false;
};

} // namespace

// A bullet as first character, or one or two digits with a dot or bracket and a space: "(3) " and
// "12. " count, "3.1 " and "1998. " do not.
bool startsListItem(QStringView text)
{
    static const Regex numbered(u"^\\(?[0-9]{1,2}[.)]\\s"_qs);
    if (text.isEmpty())
        return false;
    return LayoutAnalyzer::bullets().contains(Text::firstGrapheme(text).toString()) || numbered.contains(text.toString());
}

// The phrase must open the text. paragraphs lets such a line open the footnote zone on the first
// page only.
bool isFrontMatterNote(QStringView text)
{
    static const Regex note(u"^(Date: |Key words and phrases\\.|([0-9]{4} )?Mathematics Subject Classification\\.|Received by the editors )"_qs);
    return note.contains(text.toString());
}

// Works in three passes: sort the lines by kind, build the drafts, then set the flags that need
// the finished drafts. A draft takes its page, leaf and size from its first line.
QList<Draft> paragraphs(const QList<Line> &input, const PageInput &page, double body, double pitch)
{
    static const Regex dottedHeading(u"^[0-9]{1,2}(\\.[0-9]{1,2})+\\.? +\\p{Lu}"_qs);
    static const Regex footnoteMarker(u"^[0-9]{1,3}(?=\\p{L})"_qs);
    if (input.isEmpty())
        return {};
    // A copy, because footnote texts are edited below. Pointers into it are kept, so it must not
    // grow or shrink.
    QList<Line> lines = input;
    const qsizetype n = lines.size();

    const double leftEdge = smallest(lines, [](const Line &l) { return l.box.x; });
    QList<double> rights;
    for (const Line &l : lines)
        rights.append(l.box.maxX());
    std::stable_sort(rights.begin(), rights.end(), [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a > b); });
    // The right edges run from the largest down, and a tenth of them is skipped so that a few
    // overlong lines do not set the margin: of 30 lines the fourth largest counts, below 10 lines
    // the largest.
    const double margin = rights[std::min(n / 10, n - 1)];

    // A trailing run of small type in the lower half that starts with a note mark is the footnote zone.
    qsizetype f = n;
    while (f > 0 && lines[f - 1].size <= body * 0.9)
        --f;
    if (f < n) {
        const Line &first = lines[f];
        const QStringView mark = Text::firstGrapheme(first.text);
        const bool marked = startsNumeric(first.text) || mark == u"*" || mark == u"\u2020" || mark == u"\u2021" || mark == u"\u00A7";
        // If the test fails, the small lines are handled like the rest of the text.
        const bool zone = (marked || (page.index == 0 && isFrontMatterNote(first.text))) && first.box.y > page.height * 0.5;
        if (!zone)
            f = n;
    }

    QList<const Line *> normal;
    qsizetype full = 0;
    for (qsizetype j = 0; j < f; ++j) {
        if (std::abs(lines[j].size - body) < 0.6) {
            normal.append(&lines[j]);
            // A line counts as full when it ends less than 1 short of the margin, or beyond it.
            full += margin - lines[j].box.maxX() < 1 ? 1 : 0;
        }
    }
    bool ragged = false;
    // Unjustified text: fewer than a quarter of at least 6 body lines are full, and somewhere an
    // indented line stands over a flush one. Of 12 lines, 2 full ones pass this test and 3 do not.
    // Short lines are usual there, so they do not end a paragraph by themselves.
    if (normal.size() >= 6 && full * 4 < normal.size()) {
        for (qsizetype k = 1; k < normal.size() && !ragged; ++k) {
            const Line &a = *normal[k - 1], &b = *normal[k];
            const double ai = a.box.x - leftEdge;
            ragged = 0.5 * a.size < ai && ai < 4 * a.size && b.box.x - leftEdge <= 0.5 * b.size && b.box.y > a.box.y;
        }
    }

    QList<LineKind> kinds;
    for (qsizetype j = 0; j < n; ++j) {
        Line &line = lines[j];
        if (j >= f) {
            // Parts the note's number from its first word: "12See" becomes "12 See".
            if (const auto m = footnoteMarker.firstMatch(line.text))
                line.text.insert(m->range().end(), u' ');
            kinds.append(LineKind::footnote);
            continue;
        }
        const qsizetype count = chars(line.text);
        // For a body of 10, type of 11.2 is enough up to 199 characters; from 10.75 a line needs a
        // dotted number, as in "2.1 Results", and at most 99 characters.
        const bool heading = count <= 199
            && (line.size >= body * 1.12
                || (line.size >= body + 0.75 && count <= 99 && dottedHeading.contains(line.text)));
        kinds.append(heading ? LineKind::heading : LineKind::paragraph);
    }

    auto centred = [&](const Line &l) {
        const double indent = l.box.x - leftEdge;
        const double rest = margin - l.box.maxX();
        // At size 10 the two sides may differ by less than 1.5, at size 20 by less than 3.
        return indent > 2 * l.size && rest > 2 * l.size && std::abs(indent - rest) < std::max(1.5, 0.15 * l.size);
    };

    QList<Draft> drafts;
    QList<Span> spans;
    const Line *previous = nullptr;
    // The furthest right edge in the current draft.
    double widest = 0;
    // itemStart is the left edge of the current item. hanging is the edge where entries with
    // deeper second lines begin; unlike itemStart it can outlive the draft, so that the next entry
    // is recognised.
    std::optional<double> itemStart, hanging;
    double hangingWidth = 0;
    auto clearHanging = [&] {
        hanging.reset();
        hangingWidth = 0;
    };

    for (qsizetype j = 0; j < n; ++j) {
        const Line &line = lines[j];
        const LineKind kind = kinds[j];
        // The line distance to expect at this size: a pitch of 12 for a body of 10 gives 9.6 for
        // type of 8.
        const double step = line.size > 1 ? pitch * line.size / body : pitch / body;
        // A line taller than its type holds a formula, which raises its top and lowers its bottom
        // past its text, or glyphs whose boxes reach far down: next to such a line the step is the
        // smaller of the steps between the lines' tops and between their middles.
        const auto tall = [](const Line &l) { return l.size > 0 && l.box.height > 1.5 * l.size; };
        const double dy = !previous ? 0
            : tall(line) || tall(*previous) ? std::min(line.box.y - previous->box.y, line.box.midY() - previous->box.midY())
                                            : line.box.y - previous->box.y;
        // drafts.last() is reached only with a previous line, and by then a draft exists.
        bool fresh = !previous || lineKind(drafts.last().block.kind) != kind
            || std::abs(previous->size - line.size) >= 0.6;
        bool keepHanging = false;
        bool itemBreak = false;
        if (!fresh && kind == LineKind::heading) {
            // Written as a negation, so that a NaN distance also starts a new heading.
            fresh = !(dy <= 1.6 * step);
        } else if (!fresh && kind == LineKind::footnote) {
            // A number alone is not enough: a flush line that happens to begin with one continues
            // the note.
            fresh = startsNumeric(line.text) && line.box.x - leftEdge > 2;
        } else if (!fresh) {
            const double size = line.size, half = 0.5 * size;
            // More than two sizes short of the margin: at size 10 and margin 500, ending before
            // 480.
            const bool prevShort = !(previous->box.maxX() >= margin - 2 * size);
            const double indent = line.box.x - leftEdge, prevIndent = previous->box.x - leftEdge;
            const bool prevEnds = endsSentence(previous->text);
            // An indent after a flush line opens a paragraph only if the line before was short or
            // ended a sentence.
            const bool indentBreak = indent > half && prevIndent <= half && (prevShort || prevEnds);
            const bool sentenceBreak = prevShort && !ragged && prevEnds;
            const bool headingWordBreak = prevShort && startsUpper(previous->text)
                && knownHeadings().contains(Text::lower(previous->text));
            // The text has gone back to the left of the item it would continue.
            const bool outdentBreak = prevShort && itemStart && line.box.x < *itemStart - half;
            // The line is back at the edge where entries begin, and the line before stopped well
            // short of the widest line seen.
            itemBreak = hanging && std::abs(line.box.x - *hanging) < half
                && previous->box.maxX() < std::max(widest, hangingWidth) - 2 * size;
            // A short line standing apart at the left edge, over a flush line of running text (three
            // quarters of the column or more) that opens a sentence: a head set in body type, as bold
            // heads are, on a line of its own. Numbered list items stay.
            const Span &current = spans.last();
            const bool headBreak = prevShort && current.lines == 1 && current.spaced && !prevEnds
                && prevIndent <= half && indent <= half && line.box.maxX() >= leftEdge + 0.75 * (margin - leftEdge) && startsUpper(line.text)
                && isHeadLine(previous->text) && !startsListItem(previous->text);
            const bool gapBreak = dy > 1.45 * step;
            // A line that begins in lower case still continues the centred one, as the test below
            // shows.
            const bool centreSwitch = centred(*previous) && !centred(line);
            // The order of the cases matters: a gap also forgets the hanging edge, while the
            // breaks after it keep that edge if the line looks like the next entry.
            if (gapBreak) {
                fresh = true;
            } else if (indentBreak || sentenceBreak || headingWordBreak || outdentBreak || headBreak) {
                // Marks the draft above the break, which is the head; the new draft is appended
                // further down.
                drafts.last().standsOver = drafts.last().standsOver || headBreak;
                fresh = true;
                keepHanging = itemBreak;
            } else if (itemBreak) {
                fresh = true;
                keepHanging = true;
            } else if (centreSwitch && (line.text.isEmpty() || !startsLower(line.text))) {
                fresh = true;
            } else if (startsListItem(line.text)) {
                fresh = true;
            }
        }

        if (fresh) {
            if (!keepHanging)
                clearHanging();
            drafts.append(Draft{Block{blockKind(kind), line.text, line.page, {}}, line.size, line.leaf});
            spans.append(Span{line.box.x, line.box.maxX(), 1, std::nullopt, !previous || dy > 1.45 * step});
            widest = line.box.maxX();
            if (kind == LineKind::paragraph && (itemBreak || startsListItem(line.text)))
                itemStart = line.box.x;
            else
                itemStart.reset();
        } else {
            Draft &last = drafts.last();
            Span &span = spans.last();
            last.block.text = join(last.block.text, line.text);
            span.lastRight = line.box.maxX();
            ++span.lines;
            if (span.lines == 2)
                span.secondX = line.box.x;
            widest = std::max(widest, line.box.maxX());
            if (hanging)
                hangingWidth = std::max(hangingWidth, widest);
            // A second line set deeper than the first shows a hanging indent: at size 10, edges of
            // 72 and then 90 make 72 the edge at which further entries are expected.
            if (span.lines == 2 && last.block.kind.isParagraph() && line.box.x > span.firstX + 0.5 * line.size) {
                if (!itemStart)
                    itemStart = span.firstX;
                if (!hanging)
                    hanging = span.firstX;
                hangingWidth = std::max(hangingWidth, widest);
            }
        }
        previous = &line;
    }

    // Whether some paragraph of several lines has an indented first line; startsFlush tells
    // nothing in text without such indents.
    bool usesIndents = false;
    for (qsizetype k = 0; k < drafts.size() && !usesIndents; ++k) {
        const double indent = spans[k].firstX - leftEdge, size = drafts[k].size;
        usesIndents = drafts[k].block.kind.isParagraph() && spans[k].lines > 1 && 0.5 * size < indent && indent < 4 * size;
    }
    for (qsizetype k = 0; k < drafts.size(); ++k) {
        Draft &d = drafts[k];
        if (!d.block.kind.isParagraph())
            continue;
        const Span &s = spans[k];
        const double size = d.size, indent = s.firstX - leftEdge, rest = margin - s.lastRight;
        // One line is too little to tell that a paragraph runs to the margin, so two are needed.
        d.endsFull = s.lines >= 2 && s.lastRight >= margin - 2 * size;
        d.startsFlush = usesIndents && indent <= 0.5 * size;
        d.setIn = 0.5 * size < indent && indent < 4 * size;
        d.oneLine = s.lines == 1;
        d.lone = s.lines == 1 && s.spaced;
        // The first line is indented and the second goes back by more than half a size.
        d.wrapsBack = d.setIn && s.secondX && s.firstX - 0.5 * size > *s.secondX;
        d.centredAlone = s.lines == 1 && s.spaced && indent > 2 * size && rest > 2 * size
            && std::abs(indent - rest) < std::max(1.5, 0.15 * size);
    }
    return drafts;
}

QList<Draft> blocks(const QList<Row> &rows, const PageInput &page, double body, double pitch, double top)
{
    const QList<PictureRows> figures = pictures(rows, page, body, pitch, top);
    QSet<qsizetype> taken;
    for (const PictureRows &p : figures) {
        // Label and caption ranges leave out their upper row. Rows listed here are kept out of the
        // equations and end a run of cells.
        for (qsizetype i = p.labels.lower; i < p.labels.upper; ++i)
            taken.insert(i);
        for (qsizetype i = p.caption.lower; i < p.caption.upper; ++i)
            taken.insert(i);
    }
    const QList<EquationRows> found = equations(rows, page, body, pitch, top, taken);

    QList<Draft> result;
    QList<Line> pending;
    std::optional<Box> pendingFigure;
    // Where most rows end: an overfull line or a display reaching out does not move it.
    const double leafLeft = smallest(rows, [](const Row &r) { return r.box.x; });
    QList<double> rights;
    for (const Row &r : rows)
        rights.append(r.box.maxX());
    // upperMedian needs a value, hence the fallback for a leaf without rows.
    const double leafRight = rights.isEmpty() ? leafLeft : upperMedian(rights);
    auto lineOf = [&](const Row &row) {
        return Line{rowText(row), row.box, mainSize(row, body), row.leaf, page.index};
    };
    // Empties pending into result. With a figure waiting, the first draft becomes that figure and
    // its text the caption, provided it is a paragraph. pendingFigure itself is left for the
    // caller to replace or reset.
    auto flush = [&] {
        QList<Draft> drafts = paragraphs(pending, page, body, pitch);
        if (pendingFigure && !drafts.isEmpty() && drafts.first().block.kind.isParagraph()) {
            Block &block = drafts.first().block;
            block.kind = BlockKind::figure(Figure{block.text, *pendingFigure});
        }
        result += drafts;
        pending.clear();
    };
    auto inEquation = [&](qsizetype i) {
        return std::any_of(found.begin(), found.end(), [&](const EquationRows &e) { return e.rows.contains(i); });
    };

    qsizetype i = 0;
    while (i < rows.size()) {
        const auto equation = std::find_if(found.begin(), found.end(), [&](const EquationRows &e) { return e.rows.lower == i; });
        if (equation != found.end()) {
            flush();
            Draft d{Block{BlockKind::equation(equation->equation), equation->equation.spoken(), page.index, {}}, 0, rows[i].leaf};
            result.append(d);
            pendingFigure.reset();
            // Goes on after the equation's last row, so its text does not appear again as a
            // paragraph.
            i = equation->rows.upper;
            continue;
        }
        const auto above = std::find_if(figures.begin(), figures.end(), [&](const PictureRows &p) {
            return p.above && p.caption.lower == i;
        });
        if (above != figures.end()) {
            flush();
            // The caption rows are merged into one line of body size, which is too small for a
            // heading and too large for the footnote zone, so it comes back as a paragraph.
            Line caption{QString(), rows[i].box, body, rows[i].leaf, page.index};
            QStringList captionTexts;
            for (qsizetype k = above->caption.lower; k < above->caption.upper; ++k) {
                captionTexts.append(rowText(rows[k]));
                caption.box = caption.box.united(rows[k].box);
            }
            caption.text = captionTexts.join(u' ');
            QList<Draft> drafts = paragraphs({caption}, page, body, pitch);
            if (!drafts.isEmpty() && drafts.first().block.kind.isParagraph()) {
                Block &block = drafts.first().block;
                block.kind = BlockKind::figure(Figure{block.text, above->box});
            }
            result += drafts;
            pendingFigure.reset();
            // Passes over the figure's labels; i + 1 keeps the loop moving when the labels do not
            // reach beyond this row.
            i = std::max(above->labels.upper, i + 1);
            continue;
        }
        const auto below = std::find_if(figures.begin(), figures.end(), [&](const PictureRows &p) {
            return !p.above && (p.labels.contains(i) || p.caption.lower == i);
        });
        if (below != figures.end()) {
            flush();
            pendingFigure = below->box;
            // Skips the labels and queues the caption's first row. The rows after it follow the
            // usual way, and paragraphs decides where the caption ends.
            i = below->caption.lower;
            pending.append(lineOf(rows[i]));
            ++i;
            continue;
        }
        // Author blocks side by side under the title of the first page: each one paragraph, read
        // left to right.
        if (page.index == 0 && rows[i].segments.size() >= 2) {
            qsizetype end = i;
            while (end < rows.size() && rows[end].segments.size() >= 2 && !taken.contains(end) && !inEquation(end))
                ++end;
            const std::span<const Row> run(rows.constData() + i, size_t(end - i));
            if (centredBlocks(run)) {
                flush();
                for (const Row &column : columnRows(run)) {
                    Row block{column.segments, column.segments.first().box, column.leaf};
                    for (const TextSegment &cell : column.segments)
                        block.box = block.box.united(cell.box);
                    pending.append(Line{rowText(block), block.box, mainSize(block, body), block.leaf, page.index});
                    // Flushed column by column, so that neighbouring author blocks are not joined
                    // into one paragraph.
                    flush();
                }
                pendingFigure.reset();
                i = end;
                continue;
            }
        }
        // The run of cell rows stops at a figure's rows or an equation, so a table cannot swallow
        // them.
        if (isCellRow(rows[i], body)) {
            qsizetype end = i;
            while (end < rows.size() && isCellRow(rows[end], body) && !taken.contains(end) && !inEquation(end))
                ++end;
            const std::span<const Row> run(rows.constData() + i, size_t(end - i));
            const auto t = table(run);
            // Running text is never a table: lines of a paragraph whose words stand far apart are
            // read as they are, two columns of text read across are read column after column.
            const RunningText prose = t ? runningText(run, leafLeft, leafRight, body) : RunningText::none;
            if (prose == RunningText::columns) {
                // Each cell becomes a line with its own box and size, the first column complete
                // before the second begins.
                for (const Row &column : columnRows(run))
                    for (const TextSegment &cell : column.segments)
                        pending.append(Line{cell.text, cell.box, cell.fontSize, column.leaf, page.index});
                i = end;
                continue;
            }
            if (t && prose == RunningText::none) {
                flush();
                result.append(Draft{Block{BlockKind::table(*t), QString(), page.index, {}}, 0, rows[i].leaf});
                pendingFigure.reset();
                i = end;
                continue;
            }
        }
        // Also reached by cell rows that gave no table. Just one row is used up, so a table may
        // still begin at the next.
        pending.append(lineOf(rows[i]));
        ++i;
    }
    flush();

    // The leaf's text opens with its first paragraph in body type: a caption set smaller over a
    // figure or table at the head of the leaf does not open it.
    auto opening = std::find_if(result.begin(), result.end(), [&](const Draft &d) {
        // For a body of 10 the size must be at least 9.4; the negated test lets a NaN size
        // through.
        return d.block.kind.isParagraph() && !(d.size < body - 0.6);
    });
    // Without a paragraph of that size the first one of whatever size opens the leaf; a leaf
    // without paragraphs gets no opening.
    if (opening == result.end())
        opening = std::find_if(result.begin(), result.end(), [](const Draft &d) { return d.block.kind.isParagraph(); });
    if (opening != result.end())
        opening->opensLeaf = true;
    return result;
}

} // namespace Layout
