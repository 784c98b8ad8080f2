/*
 * Builds a small form from the details read out of a paper and hands back the details as the user
 * left them. The cite key follows the other fields until the user types a key of their own: typing
 * in title, authors or year runs followKey, and info decides at the end whether the key is typed
 * or automatic. shownGuess links the two, since a key equal to it counts as automatic. The details
 * as read are never altered, and both methods work from them afresh.
 */
#include "ExportFields.h"

#include <Foundation/Defaults.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit *field(const QString &text, const QString &placeholder, const QString &help, int width)
{
    auto *edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setToolTip(help);
    edit->setFixedWidth(width);
    // Long texts show their start, as a field that truncates at its end does.
    edit->setCursorPosition(0);
    return edit;
}

// The key field's text without surrounding white space and line breaks.
QString trimmedKey(const QLineEdit &key) { return key.text().trimmed(); }

} // namespace

ExportFields::ExportFields(const PaperInfo &read_, const Defaults *defaults, QWidget *parent)
    : QWidget(parent), read(read_), shownGuess(read_.citeKey),
      title(field(read_.title, u"Title"_qs, u"The paper's title; left blank, the file's own title is used"_qs, 340)),
      authors(field(read_.authorsField(), u"Authors"_qs,
                    u"Separate names with a semicolon: Tamsin Orrery; Pellow, K."_qs, 340)),
      year(field(read_.year.value_or(QString()), u"Year"_qs, u"Four digits; anything else is left out"_qs, 80)),
      key(field(read_.citeKey, u"Cite key"_qs, u"The BibTeX key the note cites, as in your reference library"_qs,
                340)),
      bib(new QCheckBox(u"Save a .bib entry too"_qs))
{
    const Defaults &store = defaults ? *defaults : Defaults::standard();
    // Only a stored false turns it off; absent or of another type means on.
    bib->setChecked(store.boolean(bibKey) != std::optional<bool>(false));
    bib->setToolTip(u"Writes the paper's title, authors, year and DOI as a BibTeX entry beside the note"_qs);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    const QList<std::pair<QString, QLineEdit *>> rows = {
        {u"Title:"_qs, title}, {u"Authors:"_qs, authors}, {u"Year:"_qs, year}, {u"Cite key:"_qs, key}};
    for (int row = 0; row < rows.size(); ++row) {
        auto *label = new QLabel(rows[row].first);
        label->setBuddy(rows[row].second);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignBaseline);
        grid->addWidget(rows[row].second, row, 1, Qt::AlignLeft | Qt::AlignBaseline);
    }
    // With four rows above, numbered 0 to 3, the checkbox lands in row 4, under the fields.
    grid->addWidget(bib, rows.size(), 1, Qt::AlignLeft | Qt::AlignBaseline);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 10, 20, 10);
    // The fields and labels were made without a parent; joining the form's own layout gives them
    // to the form.
    stack->addLayout(grid);

    // Only what the user types: setText (ours, or a test's) is no edit.
    for (QLineEdit *edit : {title, authors, year})
        connect(edit, &QLineEdit::textEdited, this, [this] { followKey(); });
}

void ExportFields::followKey()
{
    const QString typed = trimmedKey(*key);
    // With "a2020" as the last guess, a field holding "a2020" or nothing is refilled, while "b" is
    // left alone.
    if (!typed.isEmpty() && typed != shownGuess)
        return;
    shownGuess = read.edited(title->text(), authors->text(), year->text(), QString()).citeKey;
    key->setText(shownGuess);
}

PaperInfo ExportFields::info() const
{
    QString typed = trimmedKey(*key);
    // A key equal to the guess is passed on as empty, just as followKey passes it, so it is made
    // from the final texts.
    if (typed == shownGuess)
        typed.clear();
    return read.edited(title->text(), authors->text(), year->text(), typed);
}
