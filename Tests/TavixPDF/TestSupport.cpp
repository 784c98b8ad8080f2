#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace PDFBytes {

void PrintTo(const Value &value, std::ostream *os)
{
    *os << bytes(value).toStdString();
}

void PrintTo(const Dict &dict, std::ostream *os)
{
    PrintTo(Value::dictionary(dict), os);
}

void PrintTo(const Failure &failure, std::ostream *os)
{
    static const char *const names[] = {"badObject", "badSyntax", "missing", "noStartXref",
                                        "notClassicXref", "encrypted", "hasEarlierUpdate"};
    *os << names[int(failure.kind)];
    if (failure.kind == Failure::Kind::BadObject || failure.kind == Failure::Kind::BadSyntax)
        *os << "(" << failure.number << ")";
    if (failure.kind == Failure::Kind::Missing)
        *os << "(" << failure.key.toStdString() << ")";
}

} // namespace PDFBytes

QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE

namespace TestPdf {

PDFBytes::Value parse(const QByteArray &text)
{
    PDFBytes::Lexer lexer{text, 0, false};
    try {
        return lexer.value();
    } catch (const PDFBytes::Failure &failure) {
        ADD_FAILURE() << "parsing " << text.toStdString() << " failed: " << ::testing::PrintToString(failure);
        return {};
    }
}

std::optional<PDFBytes::Failure> parseFailure(const QByteArray &text)
{
    PDFBytes::Lexer lexer{text, 0, false};
    try {
        lexer.value();
    } catch (const PDFBytes::Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

std::optional<PDFBytes::Failure> openFailure(const QByteArray &bytes)
{
    try {
        PDFBytes::Document document(bytes);
    } catch (const PDFBytes::Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

QByteArray file(const QList<QByteArray> &bodies, const QByteArray &trailerExtra)
{
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    out += "trailer\n<< /Size " + QByteArray::number(bodies.size() + 1) + " /Root 1 0 R" + trailerExtra
        + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray readFixture(const QString &name)
{
    QFile f(QStringLiteral(LW_FIXTURES "/PDFFile/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return f.readAll();
}

} // namespace TestPdf
