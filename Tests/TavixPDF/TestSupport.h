#pragma once
// Shared by the PDF file layer tests: readable failures and small files built in memory.

#include <TavixPDF/PDFBytesDocument.h>
#include <TavixPDF/PDFBytesFailure.h>
#include <TavixPDF/PDFBytesLexer.h>
#include <TavixPDF/PDFBytesValue.h>
#include <TavixPDF/PageTreePlan.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <ostream>

namespace PDFBytes {
void PrintTo(const Value &value, std::ostream *os);
void PrintTo(const Failure &failure, std::ostream *os);
void PrintTo(const Dict &dict, std::ostream *os);
} // namespace PDFBytes

QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);
QT_END_NAMESPACE

namespace TestPdf {

// One value parsed from text; fails the test on a thrown failure.
PDFBytes::Value parse(const QByteArray &text);
// The failure that parsing text throws, or none.
std::optional<PDFBytes::Failure> parseFailure(const QByteArray &text);
// The failure that opening bytes throws, or none.
std::optional<PDFBytes::Failure> openFailure(const QByteArray &bytes);

// A file whose object n (from 1) has the body bodies[n-1], with a correct classic table
// and a trailer "<< /Size n+1 /Root 1 0 R" + extra + " >>".
QByteArray file(const QList<QByteArray> &bodies, const QByteArray &trailerExtra = {});

QByteArray readFixture(const QString &name);

} // namespace TestPdf
