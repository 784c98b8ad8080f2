#pragma once
// What can stop a save of annotations, and the sentences the document shows for it.

#include <QString>

namespace AnnotationSaver {

struct Failure {
    enum class Kind {
        markerNotFound,   // text: the marker
        parentNotFound,   // text: the parent's /NM
        parentAmbiguous,  // text: the parent's /NM
        notInPlace,       // text: the marker
        verifyFailed,     // text: the reason
        signedFile,       // the file is signed and signing may not be broken
        writeFailed,
        passwordToOpen,
        protectedReplies,
    };
    Kind kind = Kind::writeFailed;
    QString text;

    friend bool operator==(const Failure &, const Failure &) = default;
};

// A file that could not be written, read or put in place; `detail` says which and why.
struct FileError {
    QString detail;
};

struct FailureTexts {
    QString description;
    QString failureReason;
    QString errorDescription;
    QString recoverySuggestion;
};

FailureTexts describe(const Failure &failure);

} // namespace AnnotationSaver
