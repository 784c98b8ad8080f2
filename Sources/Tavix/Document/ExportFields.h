#pragma once
// The rows under the notes export's save dialog: the paper's title, authors, year and cite key as
// read from the PDF, for the user to correct, and whether a BibTeX entry goes beside the note.
// The widget is the dialog's accessory itself; it knows nothing of the document.

#include <TavixAnnotate/PaperInfo.h>

#include <QWidget>

class Defaults;
class QCheckBox;
class QLineEdit;

class ExportFields : public QWidget {
    Q_OBJECT
public:
    // The checkbox starts from the stored "exportBibEntry" of `defaults` (the application's when
    // none is given).
    explicit ExportFields(const PaperInfo &read, const Defaults *defaults = nullptr, QWidget *parent = nullptr);

    // The details as read when the dialog opened.
    const PaperInfo read;
    // The automatic key the key field shows or last showed.
    QString shownGuess;
    QLineEdit *const title;
    QLineEdit *const authors;
    QLineEdit *const year;
    QLineEdit *const key;
    QCheckBox *const bib;

    // The details as edited; a key still equal to the automatic one is made afresh.
    PaperInfo info() const;
    // Shows a fresh automatic key, unless the user typed a key of their own.
    void followKey();

    static inline const QString bibKey = QStringLiteral("exportBibEntry");
};
