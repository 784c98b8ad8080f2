/*
 * Keeps the wording, default model and extra input of the ready-made tasks in one constant table
 * and hands out references into it. all() builds the table on its first call and returns the same
 * list from then on; the three named accessors pick their entries by position, so the order of the
 * table matters to them as well as to the menu. Nothing is filled into a prompt here: it mentions
 * a selection, highlights or an earlier version in words, and the need value beside it says which
 * of these has to go along with the pages.
 */
#include <TavixClaude/SmartTask.h>

// The list is a constant that lives until the program ends, so a reference to one of its entries
// stays good after the call and can be kept without copying the strings.
const QList<SmartTask> &SmartTask::all()
{
    // Each entry is filled by position: id, title, prompt, model, need. A field put in the middle
    // of SmartTask would shift these values. Adjacent pieces of a prompt are joined with nothing
    // between them, so the space at a break has to stand at the end of one piece or the start of
    // the next. Several prompts share a convention: page 0 marks a sentence that has no passage to
    // cite, and labels are spelled out word for word.
    static const QList<SmartTask> tasks = {
        {QStringLiteral("summary"), QStringLiteral("Summarise"),
         QStringLiteral("Summarise the pages: the question, the method, the main findings and what the authors "
                        "conclude. Eight sentences at most."),
         ClaudeModel::haiku, Need::nothing},
        {QStringLiteral("equation"), QStringLiteral("Explain This Equation"),
         QStringLiteral("Explain the selected equation using the paper's own notation: what each symbol stands "
                        "for (cite where the paper defines it), what the equation says, and how the paper uses "
                        "it."),
         ClaudeModel::sonnet, Need::selection},
        {QStringLiteral("support"), QStringLiteral("Does the Source Support This?"),
         QStringLiteral("The reader selected a claim from their own paper, which cites the document whose pages "
                        "are given. Judge only from these pages whether they support the claim. First one "
                        "sentence with the label Verdict whose text starts with exactly one of: Supports, Partly "
                        "supports, Does not support, Not addressed; cite the passage that decides it (page 0 and "
                        "an empty quote if Not addressed). Then one sentence for each passage that bears on the "
                        "claim, labelled For or Against. Do not use outside knowledge."),
         ClaudeModel::sonnet, Need::claimInSource},
        {QStringLiteral("methods"), QStringLiteral("Methods Table"),
         QStringLiteral("Fill a methods table. Use exactly these labels, one or more sentences each: Sample, "
                        "Design, Measures, Analysis. Put the label in the label field. If the pages do not report"
                        " one of them, say so in a sentence with page 0."),
         ClaudeModel::haiku, Need::nothing},
        {QStringLiteral("reviewer"), QStringLiteral("Highlights to Reviewer Comments"),
         QStringLiteral("Turn each of the reader's highlights into one reviewer comment addressed to the authors:"
                        " specific, courteous, and saying what change is asked for. Use the reader's note where "
                        "one is given. Cite the page of the highlight and quote the highlighted words."),
         ClaudeModel::haiku, Need::highlights},
        {QStringLiteral("limitations"), QStringLiteral("Limitations"),
         QStringLiteral("List the limitations. First those the authors state (label: Stated). Then those the "
                        "pages imply but the authors do not state (label: Unstated); for these, cite the passage "
                        "that shows the limitation."),
         ClaudeModel::haiku, Need::nothing},
        {QStringLiteral("numbers"), QStringLiteral("Check the Numbers"),
         QStringLiteral("Check numeric consistency: totals, percentages and sample sizes across the abstract, the"
                        " tables and the text. Report each mismatch as one sentence per place the number appears,"
                        " each citing its page and quoting the number in context (label: Mismatch). Then list "
                        "what you checked and found consistent (label: Consistent). Do not report rounding to the"
                        " stated precision."),
         ClaudeModel::sonnet, Need::nothing},
        {QStringLiteral("compare"), QStringLiteral("Compare with Earlier Version"),
         QStringLiteral("Compare the document with its earlier version, given after it under EARLIER PAGE "
                        "markers. Report what changed in substance: claims, numbers, sample, method, results and "
                        "conclusions; ignore wording, layout and typo fixes. One sentence per change, labelled "
                        "Added, Changed or Removed. For Added and Changed, cite the document's page and quote its"
                        " new words. For Removed, use page 0 and an empty quote, and name the earlier page in the"
                        " sentence. Never give an EARLIER PAGE number as the page. If nothing of substance "
                        "changed, say so in one sentence with page 0."),
         ClaudeModel::haiku, Need::earlierVersion},
        {QStringLiteral("note"), QStringLiteral("Literature Note"),
         QStringLiteral("Write a literature note: a BibTeX key in the form firstauthorYEARfirstword (label: "
                        "BibTeX key, citing the page with the authors and title), then the research question, "
                        "data, method, findings and contribution, one or two sentences each, with those words as "
                        "labels."),
         ClaudeModel::haiku, Need::nothing},
        {QStringLiteral("quotes"), QStringLiteral("Answer in Quotes Only"),
         QStringLiteral("Answer the reader's question using only quotations from the pages. Each sentence's text "
                        "must be the quotation itself, word for word, and nothing else."),
         ClaudeModel::haiku, Need::nothing}
    };
    return tasks;
}

// Positions are bare numbers that the compiler can't check against the ids: an entry inserted
// above one of these three makes its accessor return a neighbour without any error.
const SmartTask &SmartTask::summarise() { return all()[0]; }
// Counting from 0, summary is 0, equation 1 and support 2. This is the one entry with
// Need::claimInSource.
const SmartTask &SmartTask::support() { return all()[2]; }
// Position 7 is the one entry with Need::earlierVersion; its prompt expects the earlier pages
// after the document, under their own EARLIER PAGE markers.
const SmartTask &SmartTask::compare() { return all()[7]; }
