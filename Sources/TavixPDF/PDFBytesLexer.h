#pragma once
// A cursor over PDF bytes: object syntax and content-stream tokens.

#include "PDFBytesFailure.h"
#include "PDFBytesValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace PDFBytes {

struct Lexer {
    // One token of a content stream: an operand value or an operator.
    struct ContentToken {
        enum class Kind { Operand, Op };
        Kind kind = Kind::Op;
        Value operand;
        QString op;

        static ContentToken makeOperand(const Value &v) { return {Kind::Operand, v, {}}; }
        static ContentToken makeOp(const QString &text) { return {Kind::Op, {}, text}; }
        friend bool operator==(const ContentToken &, const ContentToken &) = default;
    };

    // Arrays and dictionaries nested deeper than this are refused as bad syntax.
    static constexpr int maxDepth = 256;

    QByteArray bytes;
    qsizetype position = 0;
    bool failed = false;

    void skip();
    QString regular();
    static bool isRegular(char byte);
    static bool isWhitespace(char byte);
    std::optional<qint64> integer();
    Value value(); // throws Failure
    std::optional<ContentToken> contentToken();

    bool atEnd() const { return position < 0 || position >= bytes.size(); }
    char peek() const { return bytes.at(position); }

private:
    QByteArrayView regularBytes();
    Value value(int depth);
};

} // namespace PDFBytes
