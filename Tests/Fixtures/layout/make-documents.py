#!/usr/bin/env python3
"""Writes the synthetic documents of the layout analyser's golden tests as segment JSON.

Run from this folder: ./make-documents.py  (writes article.json, chapter.json, bibliography.json)
Text is laid out the way a typesetter would: justified lines fill the column, the last line of a
paragraph is as long as its words, a character is half an em wide.
"""
import json

WIDTH, HEIGHT = 612, 792


def seg(text, x, y, width, size):
    return {"text": text, "box": [round(x, 2), round(y, 2), round(width, 2), size], "fontSize": size}


def natural(text, size):
    return len(text) * size * 0.5


class Column:
    """Sets text into one column from a top edge downwards."""

    def __init__(self, x, width, y, pitch=12, size=10):
        self.x, self.width, self.y, self.pitch, self.size = x, width, y, pitch, size
        self.segments = []

    def wrap(self, text, width, size):
        lines, line = [], ""
        for word in text.split():
            trial = (line + " " + word).strip()
            if natural(trial, size) > width and line:
                lines.append(line)
                line = word
            else:
                line = trial
        lines.append(line)
        return lines

    def paragraph(self, text, indent=10, hanging=0, size=None, space=0):
        size = size or self.size
        self.y += space
        lines = self.wrap(text, self.width - max(indent, hanging), size)
        for i, line in enumerate(lines):
            x = self.x + (indent if i == 0 else hanging)
            last = i == len(lines) - 1
            width = natural(line, size) if last else self.x + self.width - x
            self.segments.append(seg(line, x, self.y, width, size))
            self.y += self.pitch * size / self.size

    def line(self, text, size=None, centred=False, indent=0, space=0, after=0):
        size = size or self.size
        self.y += space
        width = natural(text, size)
        x = self.x + (self.width - width) / 2 if centred else self.x + indent
        self.segments.append(seg(text, x, self.y, width, size))
        self.y += self.pitch * size / self.size + after

    def run(self, texts, xs, size=None):
        """One row of separate runs (table cells, an equation and its number)."""
        size = size or self.size
        for text, x in zip(texts, xs):
            self.segments.append(seg(text, self.x + x, self.y, natural(text, size), size))
        self.y += self.pitch * size / self.size

    def skip(self, points):
        self.y += points


def page(index, *columns, extra=()):
    segments = []
    for column in columns:
        segments += column.segments
    return {"index": index, "width": WIDTH, "height": HEIGHT, "segments": segments + list(extra)}


def article():
    # A title page with authors, then two columns: IEEE-style Roman sections, lettered
    # subsections, run-in heads, a numbered display equation and a footnote.
    head = Column(54, 504, 72)
    head.line("Learning to Read Printed Pages", size=18, centred=True, after=6)
    head.line("Jane Roe and John Doe", size=12, centred=True)
    head.line("University of Nowhere", size=12, centred=True)
    left = Column(54, 240, 150)
    left.paragraph("Abstract. We show how the layout of printed pages can be read back from the positions "
                   "of their words alone, without looking at any picture of the page.", indent=0)
    left.line("I. INTRODUCTION", centred=True, space=10, after=4)
    left.paragraph("Printed pages carry their text in columns, with headings, notes and formulas set "
                   "apart from the running text, and a reader finds the order of the text at a glance.")
    left.line("A. Background", space=6, after=2)
    left.paragraph("1) Motivation: Machines see only words and their boxes, so the order of the text has "
                   "to be found from the geometry of the page.", hanging=0)
    left.paragraph("2) Approach: We cut the page into columns and bands and read each of them from the "
                   "top, and the score of a layout is given by")
    left.skip(6)
    left.run(["s = a + b \u00B7 c", "(1)"], [70, 224])
    left.skip(6)
    left.paragraph("where a counts the columns and b the bands of the page that the cut has found, and c "
                   "weighs them against each other so that long columns of running text are read", indent=0)
    notes = Column(54, 240, 700, pitch=10, size=8)
    notes.paragraph("1This work was supported by nobody at all.", indent=0, size=8)
    right = Column(318, 240, 150)
    right.paragraph("without a break between their lines, and a short line at the foot of a column is "
                    "still part of the paragraph that runs on into the next column.", indent=0)
    right.line("B. Related Work", space=6, after=2)
    right.paragraph("1) Columns: Earlier readers cut pages at their widest gaps and read every piece that "
                    "they found in one fixed order from the top of the page to its foot.")
    right.paragraph("2) Notes: Notes at the foot of a page are set in small type and carry a number "
                    "that the text refers to, and they are read apart from the text around them; this "
                    "paragraph goes on at the top of the next page where the text of the", indent=10)
    first = page(0, head, left, notes, right, extra=[seg("1", 303, 752, 6, 10)])

    left2 = Column(54, 240, 72)
    left2.paragraph("second page continues it in its left column without any break in the sentence.",
                    indent=0)
    left2.line("II. METHOD", centred=True, space=10, after=4)
    left2.paragraph("The method has two steps that follow each other, and each of them is described in "
                    "its own subsection below with the details that matter.")
    left2.line("A. The Cut", space=6, after=2)
    left2.paragraph("1) Gaps: A gap is a strip of the page that no word crosses, and it must have running "
                    "text on both of its sides to count as a gutter.")
    right2 = Column(318, 240, 72)
    right2.paragraph("The bands of a page are the pieces that lie between the gaps that run across it, "
                     "and they are read in their order from the top.")
    second = page(1, left2, right2, extra=[seg("2", 303, 752, 6, 10)])
    return {"pages": [first, second]}


def chapter():
    # Three pages of a book chapter: a chapter label above the chapter's title, running heads and
    # folios, a figure with its caption below and one with its caption above, and a table that
    # goes on over the page with a "(continued)" caption and its header repeated.
    text = Column(72, 468, 90)
    text.line("Chapter 3", size=14)
    text.line("Reading Machines", size=20, after=12)
    text.paragraph("Machines that read printed pages have a long history, and their makers met the "
                   "same questions again and again: where a line begins, which line comes next, and "
                   "what belongs to the page rather than to the book.")
    text.paragraph("The figure below shows the parts of such a machine as they were drawn in the first "
                   "description of it.")
    text.skip(90)
    text.line("Figure 3.1: The parts of a reading machine.", space=4, after=6)
    text.paragraph("Each part has a task of its own, and the order of the tasks is the order of the "
                   "parts in the figure, from the lens at the left to the reader at the right.")
    first = page(0, text, extra=[seg("41", 300, 752, 12, 10)])

    text2 = Column(72, 468, 90)
    head2 = [seg("42", 72, 48, 12, 10), seg("Chapter 3. Reading Machines", 405, 48, 135, 10)]
    text2.paragraph("The machines of the next generation measured their pages before they read them. "
                    "The measures they took are listed in the table below.")
    text2.line("Table 3: Measures of a page", space=6, after=2)
    text2.run(["Measure", "Unit", "Typical value"], [0, 200, 340])
    for row in [("Body size", "points", "10"), ("Line pitch", "points", "12"), ("Column width", "points", "240"),
                ("Gutter", "points", "12"), ("Margin", "points", "54")]:
        text2.run(list(row), [0, 200, 340])
    second = page(1, text2, extra=head2)

    text3 = Column(72, 468, 90)
    head3 = [seg("Chapter 3. Reading Machines", 72, 48, 135, 10), seg("43", 528, 48, 12, 10)]
    text3.line("Table 3 (continued)", after=2)
    text3.run(["Measure", "Unit", "Typical value"], [0, 200, 340])
    for row in [("Leaf count", "leaves", "3"), ("Band count", "bands", "5")]:
        text3.run(list(row), [0, 200, 340])
    text3.skip(20)
    text3.paragraph("The last figure of the chapter shows a page as the machine saw it, with its "
                    "columns and bands marked.", indent=0)
    text3.line("Figure 3.2. A page with its columns and bands.", space=4)
    text3.skip(120)
    text3.paragraph("With the page cut into its parts, the machine could read each part in turn.")
    third = page(2, text3, extra=head3)
    return {"pages": [first, second, third]}


def bibliography():
    text = Column(72, 468, 90)
    text.line("References", size=14, after=8)
    entries = [
        "Roe, J. and Doe, J. Reading the layout of printed pages from the positions of all their "
        "words on the page. Journal of Page Studies 12 (2001), 1-20.",
        "Smith, A. A short note.",
        "Jones, K. Cutting pages at their gaps: a study of columns, bands and the order of reading in "
        "printed books and journals. In Proceedings of the Meeting on Documents, 2003",
        "Brown, B. Notes at the foot of the page, and how a machine finds them. Press of the "
        "University of Nowhere, 2005.",
    ]
    for entry in entries:
        text.paragraph(entry, indent=0, hanging=18)
    return {"pages": [page(0, text)]}


def body_heads():
    """A journal page whose section heads are set in body type on lines of their own, as bold or
    capital heads are: only their shape tells them from the paragraph under them."""
    text = Column(72, 468, 72)
    text.line("Heads in Body Type", size=18, centred=True, after=12)
    text.paragraph("This paper has a title in large type, and every other line of it is set in the "
                   "size of the running text.", indent=0)
    text.skip(8)
    text.run(["1", "INTRODUCTION"], [0, 18])
    text.paragraph("Sections are numbered and their titles stand in capitals at the left edge of the "
                   "column, with the first line of the section under them at the usual distance.", indent=0)
    text.line("2.1 Reading the Order", space=6)
    text.paragraph("Subsections carry dotted numbers, and a head of any of them is much shorter than "
                   "the column it stands in, while the lines under it fill the column.", indent=0)
    text.line("1. Install the package", space=6)
    text.paragraph("Numbered list items look much like heads and stay part of the text; the line "
                   "under this one belongs to the same item of the list.", indent=0)
    text.line("Lines set apart", space=6)
    text.paragraph("the line under a short line that begins in lower case goes on from it, so the "
                   "short line is no head.", indent=0)
    return {"pages": [page(0, text)]}


def ams_sections():
    """A paper in the style of the mathematical societies: a large title over a date in digits,
    sections numbered in centred capitals of the body size, subsections run into their paragraphs,
    no indents."""
    text = Column(126, 360, 72)
    text.line("THE SECTIONS PACKAGE", size=14, centred=True, after=4)
    text.line("2022-07-05", size=12, centred=True, after=12)
    text.line("1. INTRODUCTION", centred=True, space=8, after=4)
    text.paragraph("This package numbers its sections in capitals that stand in the middle of the column "
                   "and are set in the size of the text under them.", indent=0)
    text.line("2. USAGE", centred=True, space=8, after=4)
    text.paragraph("Load it as any other package, and the commands below are at hand in the whole "
                   "document.", indent=0)
    text.paragraph("2.1. Loading. The package is loaded in the preamble of the document, with or "
                   "without options.", indent=0, space=4)
    text.paragraph("2.2. Options. Each option changes one symbol, and the defaults are those of the "
                   "usual books on the subject.", indent=0, space=4)
    text.paragraph("2.4. Skipped. A number out of its order is left in its paragraph.", indent=0, space=4)
    text.line("NOTES ON SYMBOLS", centred=True, space=8, after=4)
    text.paragraph("A centred line in capitals without a number stays a paragraph of its own here, "
                   "as does the text under it.", indent=0)
    return {"pages": [page(0, text)]}


def tall_boxes():
    """Three pages measured from typeset papers: fonts whose boxes are a quarter taller than their
    size, a folio 30 points under the last baseline, a journal head 8 points over the text, and a
    page of code whose folio is centred on the page but not on the code."""
    def body(lines, x, width, y):
        out = []
        for i, line in enumerate(lines):
            w = width if i < len(lines) - 1 else natural(line, 10)
            out.append({"text": line, "box": [x, round(y + 12 * i, 2), round(w, 2), 12.5], "fontSize": 10})
        return out
    first = body(["The lines of this page are set in a font whose boxes stand a quarter",
                  "higher than its size, as the fonts of most typeset papers do, and the",
                  "page number under them is still furniture although the space between",
                  "them is less than one and a half boxes; the sentence goes on over"],
                 124.8, 343.7, 676.3)
    first.append({"text": "1", "box": [294.2, 742.1, 5.0, 12.5], "fontSize": 10})
    second = [{"text": "2", "box": [126.7, 93.9, 4.0, 11.7], "fontSize": 8},
              {"text": "THE TALL PACKAGE", "box": [268.5, 93.9, 75.0, 11.7], "fontSize": 8}]
    second += body(["the turn of the page, where the head of the journal stands closer over",
                    "the text than the height of one and a half of its boxes."], 126.7, 358.6, 114.9)
    # A page of code set against the left edge: its frame is off the page's centre, its folio is not.
    third = body(["\\Gamma \\sststile[ss]{\\mathrm{LPD}}{x,y} P", "\\Gamma \\dststile[dd]{x}{y} Q"],
                 89.9, 252.4, 129.4)
    third.append({"text": "3", "box": [294.5, 700.0, 6.0, 14.7], "fontSize": 12})
    return {"pages": [{"index": 0, "width": 595, "height": 841, "segments": first},
                      {"index": 1, "width": 595, "height": 841, "segments": second},
                      {"index": 2, "width": 595, "height": 841, "segments": third}]}


def running_heads():
    """A paper in the style of the mathematical societies, its heads below the top band: the
    author's name with the page number flush left on even pages, the title with the number flush
    right on odd ones. An overfull line on page 3 and a page of figure labels on page 5 move
    their pages' frames off the edges the numbers stand against."""
    left, width = 126.7, 358.6

    def head(index, text, number):
        if index % 2:
            return [seg(number, left, 94.3, natural(number, 7), 7),
                    seg(text, left + (width - natural(text, 7)) / 2, 94.3, natural(text, 7), 7)]
        return [seg(text, left + (width - natural(text, 7)) / 2, 94.3, natural(text, 7), 7),
                seg(number, left + width - natural(number, 7), 94.3, natural(number, 7), 7)]

    title = "THE RUNNING HEADS PACKAGE"
    first = Column(left, width, 146)
    first.line(title, centred=True, after=4)
    first.line("A. N. AUTHOR", size=8, centred=True, after=16)
    first.paragraph("The heads of this paper stand lower than the top band of the page, so that only "
                    "their shape and their page numbers tell them from the text under them.", indent=0)
    pages = [page(0, first)]
    texts = {
        1: "The author's name heads the even pages, with the page number at the left edge of the text, "
           "and the lines under it are set across the whole width of the column.",
        2: "On this page one line runs over the right edge of the column by a few points, as a line "
           "with a long formula in it does when the typesetter finds no better break.",
        3: "The even page after it is an ordinary page again, and its head stands where the heads of "
           "the other even pages stand.",
    }
    for index in (1, 2, 3):
        body = Column(left, width, 114.9)
        body.paragraph(texts[index], indent=0)
        if index == 2:
            body.segments[0]["box"][2] = width + 2.3
        name = "A. N. AUTHOR" if index % 2 else title
        pages.append(page(index, body, extra=head(index, name, str(index + 1))))
    labels = [seg(t, x, y, natural(t, 7), 7) for t, x, y in
              (("1", 300, 130), ("2", 320, 150), ("3", 340, 170), ("4", 360, 190), ("Figure 1.", 280, 220))]
    pages.append({"index": 4, "width": WIDTH, "height": HEIGHT, "segments": head(4, title, "5") + labels})
    return {"pages": pages}


def close_folios():
    """Three pages with their folios 30 points under the last baseline, as measured from typeset
    guides: on the second page a bracket on the last line, on the third a footnote with a tall
    formula, reach down in their boxes to less than one and a half lines over the folio."""
    def body(lines, tall):
        out = []
        for i, line in enumerate(lines):
            last = i == len(lines) - 1
            w = 343.7 if not last else natural(line, 10)
            h = 18.9 if last and tall else 12.5
            out.append({"text": line, "box": [124.8, round(688.2 + 12 * i, 2), round(w, 2), h], "fontSize": 10})
        return out
    def folio(n):
        return {"text": str(n), "box": [294.2, 742.1, 5.0, 12.5], "fontSize": 10}
    first = body(["The folios of this guide stand thirty points under the last line of each",
                  "page, centred under the text, and the lines over them are set in type",
                  "whose boxes are a quarter taller than its size; on the next pages the"], False)
    second = body(["last line holds an argument in angle brackets, and the box of a line",
                   "with such a bracket reaches further down than the boxes of the lines",
                   "set in plain letters, as in \\textcolor{⟨name⟩}{⟨text⟩} here."], True)
    third = body(["The folio of this page is as far under its text as those of the other",
                  "pages, and the line over it ends in a formula of some height, such as",
                  "the sum ∑ of a series (written out in the note of this page)."], True)
    return {"pages": [{"index": i, "width": 595, "height": 841, "segments": lines + [folio(i + 1)]}
                      for i, lines in enumerate((first, second, third))]}


def first_page_folio():
    """A first page as a journal class sets it: its folio small and centred on the page at the foot,
    in a font box taller than its type that the last line's box reaches into by a point, and one
    overfull line that moves the text frame's centre off the page's."""
    lines = ["The first page of this paper carries its number at the foot, centred on",
             "the page and set smaller than the text, while the other pages carry theirs",
             "in the running head. One line of the page is overfull and runs into the",
             "right margin: \\usepackage[nomath,nodelim]{rec-thy} in the preamble.",
             "The boxes of the lines are taller than their type, and the box of the last",
             "line reaches a point into the box of the number under it."]
    segments = [seg("The First Page", 264.1, 146.4, 83.8, 11)]
    for i, line in enumerate(lines):
        w = 422.8 if i == 3 else (358.7 if i < len(lines) - 1 else 290.5)
        segments.append({"text": line, "box": [126.7, round(621.9 + 12.95 * i, 2), w, 16.0], "fontSize": 11})
    segments.append({"text": "1", "box": [304.0, 701.7, 4.0, 11.7], "fontSize": 8})
    return {"pages": [{"index": 0, "width": 612, "height": 792, "segments": segments}]}


def formula_column():
    """Two columns of a journal page; the right one sets its formulas as rows of short runs (a
    left side and its value), more runs than its lines of text."""
    left = Column(72, 224, 74)
    left.paragraph("The reader may wonder why the identity is called a left unit even though it stands on "
                   "the right of the composition; this comes from writing the functions in front of their "
                   "arguments, where most papers would write them between.", indent=0)
    left.paragraph("The same holds for the other functions of this section, and each of them can be "
                   "written down in a line or two of macros that expand to one another without any "
                   "assignment, which is the point of the whole exercise.")
    right = Column(314, 224, 74)
    right.paragraph("Since booleans are functions, we already have their definitions:", indent=0)
    for name, value in (("True", "= First"), ("False", "= Second"), ("Not", "= Twiddle")):
        right.run([name, value], [30, 100])
    right.paragraph("So for free we get the following results, each of which is easy to check:", indent=0,
                    space=4)
    for name, value in (("Not True", "= False"), ("Not False", "= True"), ("Not Not", "= Identity"),
                        ("Or True", "= True"), ("And False", "= False")):
        right.run([name, value], [30, 100])
    right.paragraph("and the macros follow from these lines at once.", indent=0, space=4)
    return {"pages": [page(0, left, right)]}


def overfull_gutter():
    """Two columns of a journal page in which three lines of the left column are set overfull, one of
    them to less than a point from the right column: no strip of the gutter's width stays clear."""
    left = Column(72, 224, 74)
    left.paragraph("And and Or do not commute, though, and they do not distribute through each other "
                   "from the right either, because an error on one side is kept while the same error on "
                   "the other side is thrown away before anyone looks at it.", indent=0)
    left.paragraph("The condition is met whenever we try to apply the comparison to something that is "
                   "not a number at all, such as a boolean or a list, and then the whole expression "
                   "becomes an error that nobody can gobble up any more.")
    right = Column(314, 224, 74)
    right.paragraph("So the question is just how to define the conditional. Unfortunately the obvious "
                    "code does not work, because the text of the condition is read before the branches "
                    "have been looked at, and the else and fi are left over.", indent=0)
    right.paragraph("One slightly tricky solution is to use pattern matching to gobble up the offending "
                    "else and fi, which leaves us the branch we asked for and nothing more.")
    for i, reach in ((2, 303.3), (7, 313.2), (8, 310.6)):
        left.segments[i]["box"][2] = round(reach - 72, 2)
    return {"pages": [page(0, left, right)]}


def overfull_across():
    """Two columns on the same baselines, two lines of the left column set so far overfull that they
    reach past the gutter into the right column, one by four ems."""
    left = Column(72, 224, 74)
    left.paragraph("We can append two lists with the function that concatenates them, and the way it "
                   "does so is easy to follow once the fold has been written down: it walks along the "
                   "first list and puts each of its elements in front of the second.", indent=0)
    left.paragraph("Reversing a list is done with the other fold, which starts at the left end of the "
                   "list and builds the result as it goes, one element at a time.")
    right = Column(314, 224, 74)
    right.paragraph("Filtering keeps the elements of a list that satisfy a predicate and drops all the "
                    "others, so that the result is never longer than the list it was made from, and an "
                    "empty list stays empty whatever the predicate says.", indent=0)
    right.paragraph("Sorting by insertion puts each element in its place in a list that is already "
                    "sorted, which is slow for long lists but simple to write.")
    left.segments[3]["box"][2] = round(319.9 - 72, 2)
    left.segments[6]["box"][2] = round(353.7 - 72, 2)
    return {"pages": [page(0, left, right)]}


def loose_lines():
    """A paragraph in which two justified lines before an unbreakable name are set so loose that
    their words stand apart as separate runs, word under word."""
    body = Column(72, 224, 74)
    body.paragraph("The words of a line are set apart by spaces that the typesetter stretches to fill the "
                   "measure of the column, and most lines need little of it.", indent=0)
    words = [("The", 72), ("schedule", 118), ("gradually", 171), ("predicts", 228), ("the careful base-", 256)]
    under = [("line", 72), ("of every", 116), ("mineral.", 171), ("The", 230), ("archive lives at", 257)]
    for row, y in ((words, body.y), (under, body.y + 12)):
        for i, (text, x) in enumerate(row):
            width = 296 - x if i == len(row) - 1 else natural(text, 10)
            body.segments.append(seg(text, x, y, width, 10))
    body.y += 24
    body.line("https://example.org/archives/made-up/layout-corpus today. The rest of the paragraph")
    body.paragraph("goes on as usual, with lines that are neither loose nor tight, until it ends here.", indent=0)
    return {"pages": [page(0, body)]}


def inline_formulas():
    """A line holding a tall formula inside a paragraph: its sign rises above the line, its lower
    limit reaches below it, and the typesetter opens the next line a little further down."""
    body = Column(72, 224, 74)
    body.line("The first paragraph is set in plain words and")
    body.line("opens the page with lines of running text, and")
    body.segments.append(seg("the energy of the body is the integral", 72, body.y - 5, 160, 10))
    body.segments[-1]["box"][3] = 15.6
    body.segments.append(seg("of its parts over", 236, body.y + 3, 60, 10))
    body.segments[-1]["box"][3] = 12.8
    body.y += 14
    body.line("the whole, so the paragraph goes on after the")
    body.line("formula without a break, and it ends on the")
    body.line("this line.")
    body.paragraph("A new paragraph opens here with its indent, and it is set after the end of the one "
                   "before.", indent=10)
    return {"pages": [page(0, body)]}


def title_over_columns():
    """A title set closer than 0.8 of the body size above two columns of text on the same baselines:
    its band holds the first lines of both columns and no gutter."""
    title = Column(54, 504, 66)
    title.line("Notes on Reading Two Columns Across", size=12, centred=True)
    left = Column(54, 240, 80)
    left.paragraph("The left column opens the text of the page, and its sentences run down the column from "
                   "line to line until the foot of the column, where the text goes on at the head of the "
                   "right column without any break in the sentence.", indent=0)
    right = Column(318, 240, 80)
    right.paragraph("The right column carries the rest of that sentence and a few more, and nothing in it "
                    "belongs to the left column, however close the lines of the two columns stand to each "
                    "other on their common baselines across the gutter.", indent=0)
    return {"pages": [page(0, title, left, right)]}


def author_blocks():
    """A conference title page: three author blocks side by side under the title, each a name in
    slightly larger type over its affiliation and address, every line centred on its block."""
    head = Column(54, 504, 72)
    head.line("Gentle Kernels for Dense Lanterns", size=20, centred=True)
    blocks = []
    for i, (name, place, town) in enumerate((("Ada Marlowe", "Laboratory for Margins", "Lowmoor"),
                                             ("Bruno Castell", "School of Quiet Computing", "Harrowgate"),
                                             ("Chiara Vance", "Department of Printed Matter", "Lowmoor"))):
        block = Column(54 + 168 * i, 168, 110)
        block.line(name, size=11, centred=True)
        block.line(place, centred=True)
        block.line(town, centred=True)
        blocks.append(block)
    body = Column(54, 504, 170)
    body.paragraph("The layered library carefully extends the reader of one valley, and the decoder carries "
                   "the noisy decoder of every page that the gentle kernels have read before.", indent=0)
    body.line("1 Introduction", size=12, space=10, after=4)
    body.paragraph("Kernels read pages the way lanterns light them, one column at a time, and this paper "
                   "shows how far that goes.", indent=0)
    return {"pages": [page(0, head, *blocks, body)]}


def figure_over_break():
    """A paragraph that runs from the foot of one page to the next, where a figure with its caption
    below stands at the head of the page, before the rest of the paragraph."""
    first = Column(72, 468, 74)
    first.paragraph("Pages end where the paper ends and not where the sentences do, so a paragraph often "
                    "runs on from the foot of one page to the head of the next, and a reader follows it "
                    "there without a pause, whatever the typesetter put at the head of the next page in", indent=0)
    for segment in first.segments:
        segment["box"][2] = 468
    second = Column(72, 468, 74)
    second.skip(100)
    second.line("Figure 2: A page whose head is taken by a figure.", after=10)
    second.paragraph("between, such as a figure with its caption, which belongs to no sentence of the "
                     "paragraph around it.", indent=0)
    second.paragraph("The next paragraph starts as usual and ends the page.")
    return {"pages": [page(0, first), page(1, second)]}


def line_numbers():
    """A manual whose lines are numbered in the left margin, the numbers right-aligned and counted
    again on every page: on the title page beside the title, the author and the date."""
    def number(n, y):
        text = str(n)
        return seg(text, 74.6 - 5.7 * len(text), y + 4.6, round(5.7 * len(text), 2), 11)
    title = [seg("Numbered Lines", 232.5, 330.2, 143.5, 20.5), seg("A Users Manual", 232.5, 353.7, 143.5, 20.5),
             seg("Ann Example", 258.5, 410.2, 79.8, 14.5), seg("Version 3.1, 2001/08/03", 223.8, 445.6, 146.7, 14.5)]
    first = {"index": 0, "width": 595, "height": 842,
             "segments": [s for i, t in enumerate(title) for s in (t, number(i + 1, t["box"][1]))]}
    body = Column(102.9, 388.5, 158.2, pitch=14.45, size=12)
    body.line("1 When to use numbered lines", size=17, after=8)
    body.paragraph("The primary use of line numbers is to let readers and reviewers point at a line of "
                   "your document. Numbers in various modes are supported directly, and if you have wishes "
                   "that are not, chances are good that the package can be adapted to do it.", indent=0)
    body.paragraph("There is one class of cases however, where numbered lines are not the most appropriate "
                   "tool: when your text already comes in lines, like source listings, tables or poetry.",
                   indent=17.5)
    second = page(1, body)
    second["width"], second["height"] = 595, 842
    second["segments"] += [number(i + 1, s["box"][1]) for i, s in enumerate(body.segments)]
    return {"pages": [first, second]}


def gutter_numbers():
    """A two-column manuscript whose lines are numbered in small type, left of each
    column: the right column's numbers stand in the gutter, right-aligned against it."""
    pages = []
    texts = ["Reviewers point at a line of a manuscript by its number, and the numbers of the right "
             "column stand in the gutter between the columns, set small and aligned on their right "
             "edge, where a reader passes over them from one column to the other without reading them "
             "as part of the sentence that runs across from the foot of the left column to the head of "
             "the right one and goes on there for a few more lines before it comes to its end.",
             "The second page continues with a paragraph of its own, which is numbered in the same way "
             "in both of its columns, so that the count of the lines goes on from page to page and the "
             "numbers never belong to the text they stand beside, however close to it they are set."]
    count = 0
    for index, text in enumerate(texts):
        left, right = Column(57, 244, 74), Column(325, 244, 74)
        words = text.split()
        left.paragraph(" ".join(words[:len(words) // 2]), indent=0)
        right.paragraph(" ".join(words[len(words) // 2:]), indent=0)
        numbers = []
        for column, edge in ((left, 47), (right, 315)):
            for line in column.segments:
                count += 1
                text = str(count)
                numbers.append(seg(text, edge - 2.65 * len(text), line["box"][1] + 1, 2.65 * len(text), 5))
        pages.append(page(index, left, right, extra=numbers))
    return {"pages": pages}


def draft_notices():
    """Three pages of a two-column preprint with a draft notice under each column, between the
    text and the bottom band."""
    notice = "preliminary draft, December 30, 2006 9:24"
    texts = ["The first page of the preprint opens the paper in the left column, and its text runs on "
             "into the right column without a break in the middle of the sentence that is set there, so "
             "that a reader goes from the foot of one column to the head of the next.",
             "The second page goes on with the same paragraph and shows that the notice under each of "
             "the columns belongs to no paragraph at all, since it is printed on every page of the "
             "preprint at the same place and in the same words.",
             "The third page ends the paper, and with it the last of the notices under the columns; the "
             "last line of the right column closes the sentence."]
    pages = []
    for index, text in enumerate(texts):
        left, right = Column(72, 224, 74), Column(314, 224, 74)
        words = text.split()
        left.paragraph(" ".join(words[:len(words) // 2]), indent=0)
        right.paragraph(" ".join(words[len(words) // 2:]), indent=0)
        extra = [seg(notice, 72 + (224 - natural(notice, 10)) / 2, 734.9, natural(notice, 10), 10),
                 seg(notice, 314 + (224 - natural(notice, 10)) / 2, 734.9, natural(notice, 10), 10)]
        p = page(index, left, right, extra=extra)
        p["height"] = 842
        pages.append(p)
    return {"pages": pages}


def title_block(column, title, authors, place, abstract):
    """A centred title (text, size), a line of authors, their place (text, space after) in smaller
    type, and an abstract paragraph (text, indent, space above)."""
    column.line(title[0], size=title[1], centred=True, after=8)
    column.line(authors, centred=True)
    column.line(place[0], size=9, centred=True, after=place[1])
    column.paragraph(abstract[0], indent=abstract[1], space=abstract[2])


def journal_heads():
    """A journal page whose numbered section heads are set in body type, flush left on lines of
    their own with space above: only their numbers, counting on from head to head, tell them from
    the first item of a numbered list or a stray numbered line."""
    text = Column(72, 300, 72)
    title_block(text, ("Granular Samples in Plain Type", 18), "Chiara Vance, Dmitri Okafor",
                ("School of Quiet Computing, Lowmoor", 8),
                ("The abstract stands under the authors and is set as an indented paragraph of the running "
                 "text, with nothing larger than the body type below the title.", 10, 6))
    text.line("Contents", space=14, after=8)
    text.line("1 Introduction 1", space=6)
    text.line("2 Related Work 2", space=6)
    text.line("1. Introduction", space=14, after=8)
    text.paragraph("Sections are numbered, and their heads stand at the left edge in the size of the text, "
                   "apart from the indented paragraph under them.")
    text.line("2. Related Work", space=14, after=8)
    text.paragraph("The steps of a method are often numbered as well, and the first item of such a list stands "
                   "apart from the paragraph over it:")
    text.line("1. Collect the samples", space=6)
    text.line("2. Sort the samples by their date")
    text.line("2.1. Design Choices", space=14, after=8)
    text.paragraph("Subsections carry the number of their section, a dot and their own number, and their "
                   "heads look like those of the sections.")
    text.line("5. Lessons From the Fifth Trial", space=14, after=8)
    text.paragraph("A numbered line whose number does not follow the heads before it is no head of this "
                   "paper, however it stands.")
    text.line("3. Results", space=14, after=8)
    text.paragraph("The third section follows the second and its subsection, and its head is taken again.")
    return {"pages": [page(0, text)]}


def letter_heads():
    """A letter in two columns whose section heads are centred capitals a point smaller than the
    text, and whose subsection heads are centred lines of that size, each over an indented
    paragraph; the lines under the title are centred too."""
    head = Column(54, 504, 72)
    title_block(head, ("Remote Theorems for Patient Variables", 14), "Farid Quill and Greta Lindqvist",
                ("Centre for Column Studies, Saltmere", 6),
                ("The abstract is an indented paragraph across the page under the centred lines of the "
                 "authors and their places, and no head of the letter is larger than its text.", 16, 0))
    left = Column(54, 240, head.y + 14)
    left.line("INTRODUCTION", size=9, centred=True, after=8)
    left.paragraph("Section heads stand in the middle of the column in capitals, set a little smaller "
                   "than the running text under them.")
    left.line("Design Choices", size=9, centred=True, space=10, after=8)
    left.paragraph("Subsection heads stand in the middle as well, in the same size as the section heads, "
                   "but not in capitals.")
    right = Column(318, 240, head.y + 14)
    right.line("NOTES ON SYMBOLS", size=9, centred=True, after=8)
    right.paragraph("A centred line in capitals over a paragraph that starts at the left edge stays a "
                    "paragraph.", indent=0)
    right.line("RESULTS", size=9, centred=True, space=10, after=8)
    right.paragraph("The last section of the letter ends the page and the letter.")
    return {"pages": [page(0, head, left, right)]}


def two_author_blocks():
    """Two author blocks under the title, each over one column of the text below and clear of the
    gutter, with the abstract in the left column and the text running on in the right one."""
    head = Column(57, 498, 82)
    head.line("Lateral Decoders for Libraries", size=14, centred=True, after=8)
    blocks = []
    for i, (name, place, town) in enumerate((("Ada Marlowe", "Department of Printed Matter", "Saltmere"),
                                             ("Bruno Castell", "Centre for Column Studies", "Northport"))):
        block = Column(151 + 181 * i, 142, head.y, pitch=14)
        block.line(name, centred=True)
        block.line(place, centred=True)
        block.line(town, centred=True)
        blocks.append(block)
    left = Column(57, 244, 180)
    left.line("Abstract", size=12, after=6)
    left.paragraph("The filter predicts the granular decoder of the gutter, and for this reason the formal "
                   "survey shapes the quiet engine of the noisy channel on every page it reads.", indent=0)
    left.line("1 Introduction", size=12, space=8, after=6)
    left.paragraph("The late dataset measures the gentle boundary of each narrow garden until the layered "
                   "network gathers its method, at the foot of the left column.", indent=0)
    right = Column(311, 244, 185)
    right.paragraph("steady ledger records the simple corpus of the late reader until the kernel arranges its "
                    "schedule, as the right column goes on with the text of the left one.", indent=0)
    right.paragraph("Moreover, the model explains the dense compass of the coastal window while the northern "
                    "sensor reduces a surface.")
    return {"pages": [page(0, head, *blocks, left, right)]}


def write(name, document):
    with open(name, "w") as out:
        out.write('{"pages": [\n')
        pages = []
        for p in document["pages"]:
            segs = ",\n".join("  " + json.dumps(s, ensure_ascii=False) for s in p["segments"])
            pages.append(' {"index": %d, "width": %s, "height": %s, "segments": [\n%s\n ]}'
                         % (p["index"], p["width"], p["height"], segs))
        out.write(",\n".join(pages) + "\n]}\n")


if __name__ == "__main__":
    write("article.json", article())
    write("chapter.json", chapter())
    write("bibliography.json", bibliography())
    write("tall-boxes.json", tall_boxes())
    write("body-heads.json", body_heads())
    write("ams-sections.json", ams_sections())
    write("running-heads.json", running_heads())
    write("close-folios.json", close_folios())
    write("formula-column.json", formula_column())
    write("draft-notices.json", draft_notices())
    write("gutter-numbers.json", gutter_numbers())
    write("first-page-folio.json", first_page_folio())
    write("overfull-gutter.json", overfull_gutter())
    write("line-numbers.json", line_numbers())
    write("overfull-across.json", overfull_across())
    write("loose-lines.json", loose_lines())
    write("author-blocks.json", author_blocks())
    write("figure-over-break.json", figure_over_break())
    write("journal-heads.json", journal_heads())
    write("letter-heads.json", letter_heads())
    write("two-author-blocks.json", two_author_blocks())
    write("title-over-columns.json", title_over_columns())
    write("inline-formulas.json", inline_formulas())
