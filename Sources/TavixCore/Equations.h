#pragma once
// Display equations among a leaf's rows: numbered rows such as "E = mc2 (1)", indented rows of
// symbols, the lines that continue or explain them, gathered into one Equation each.

#include <TavixCore/Book.h>
#include <TavixCore/Figures.h>
#include <TavixCore/LayoutRecords.h>

#include <QList>
#include <QSet>

namespace Layout {

struct EquationRows {
    IndexRange rows;
    Equation equation;
};

// The display equations of one leaf, top to bottom. `taken` holds the rows of the leaf's figures.
QList<EquationRows> equations(const QList<Row> &rows, const PageInput &page, double body, double pitch,
                              double top, const QSet<qsizetype> &taken);

// Some scalar is "=", a mathematical operator (U+2200 to U+22FF, but not the minus sign U+2212)
// or an arrow (U+2190 to U+21FF).
bool hasMathSign(QStringView text);

} // namespace Layout
