#pragma once
// Errors the document commands meet outside the PDF layers, and the plain sentence for any error
// that no command family words itself.

#include <QByteArray>
#include <QString>

#include <exception>

// A file that could not be read, written or put in place; `description` says which and why.
struct FileError {
    QString description;
};

namespace CommandErrors {

// The whole file. Throws FileError.
QByteArray readWhole(const QString &path);

// The error's own description: a file error's text, the saver's sentence, the PDF engine's reason.
QString localizedDescription(std::exception_ptr error);

} // namespace CommandErrors
