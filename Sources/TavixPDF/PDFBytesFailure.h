#pragma once
// Why the PDF syntax layer refused a file: a kind and its data, never a sentence.

#include <QString>
#include <QtGlobal>

namespace PDFBytes {

struct Failure {
    enum class Kind {
        BadObject,        // number: an object number
        BadSyntax,        // number: a byte offset
        Missing,          // key: a dictionary key
        NoStartXref,
        NotClassicXref,
        Encrypted,
        HasEarlierUpdate,
    };

    Kind kind = Kind::BadSyntax;
    qint64 number = 0;
    QString key;

    static Failure badObject(qint64 objectNumber) { return {Kind::BadObject, objectNumber, {}}; }
    static Failure badSyntax(qint64 offset) { return {Kind::BadSyntax, offset, {}}; }
    static Failure missing(const QString &key) { return {Kind::Missing, 0, key}; }
    static Failure noStartXref() { return {Kind::NoStartXref, 0, {}}; }
    static Failure notClassicXref() { return {Kind::NotClassicXref, 0, {}}; }
    static Failure encrypted() { return {Kind::Encrypted, 0, {}}; }
    static Failure hasEarlierUpdate() { return {Kind::HasEarlierUpdate, 0, {}}; }

    friend bool operator==(const Failure &, const Failure &) = default;
};

} // namespace PDFBytes
