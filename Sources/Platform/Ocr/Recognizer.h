#pragma once
// One pass of text recognition over a picture, behind an interface so that the passes built on
// it can be driven by a scripted recognizer in tests. The real one is Tesseract.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QImage;

namespace Ocr {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect &) const = default;
};

// One recognised line in normalised image coordinates: 0 to 1 across the image, origin at the
// bottom-left corner, y upwards. bottomLeft and bottomRight are the ends of the line's baseline,
// so a leaning line shows its slant there.
struct Line {
    QString text;
    Rect box;
    Point bottomLeft;
    Point bottomRight;
    bool operator==(const Line &) const = default;
};

struct Recognition {
    enum class Status {
        recognized,  // the engine ran; lines may be empty
        failed,      // the picture could not be recognised, or the pass was cancelled
        unavailable, // the engine could not start (no language data, engine failure)
    };
    Status status = Status::failed;
    QList<Line> lines;

    bool operator==(const Recognition &) const = default;
};

class Recognizer {
public:
    virtual ~Recognizer() = default;
    // One pass over the whole picture; blocks the calling thread. A recognizer serves one pass at
    // a time and may be used for many passes in turn.
    virtual Recognition recognize(const QImage &image) = 0;
    // Asks a pass running on another thread to give up; that pass then answers failed.
    virtual void cancel() = 0;
};

// Tesseract 5 with its LSTM engine, English, dictionary correction on. The engine is started by
// the first pass; when it cannot start, every pass answers unavailable until a later start works.
// The engine is a module of its own, loaded by the first call.
std::unique_ptr<Recognizer> makeTesseract();

// The same from the first of these module files that loads. When none does, the recognizer
// answers unavailable and the reason is said once on standard error.
std::unique_ptr<Recognizer> makeTesseract(const QStringList &modulePaths);
// Beside the running executable, then where the build put it.
QStringList tesseractModulePaths();

} // namespace Ocr
