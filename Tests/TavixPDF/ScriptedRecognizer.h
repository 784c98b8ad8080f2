#pragma once
// Test recognizers: one that answers whatever its script says, and an "ink page" whose lines are
// drawn as solid boxes of a colour per line, read back from any crop or turn of the picture the
// way a recognizer would see them.

#include <Ocr/Recognizer.h>

#include <QImage>
#include <QRect>
#include <atomic>
#include <functional>

class ScriptedRecognizer final : public Ocr::Recognizer {
public:
    using Script = std::function<Ocr::Recognition(const QImage &)>;
    explicit ScriptedRecognizer(Script script) : m_script(std::move(script)) {}
    Ocr::Recognition recognize(const QImage &image) override { return m_script(image); }
    void cancel() override { cancelled = true; }
    std::atomic<bool> cancelled{false};

private:
    Script m_script;
};

// A maker of recognizers that all follow one script.
std::function<std::unique_ptr<Ocr::Recognizer>()> following(ScriptedRecognizer::Script script);

struct InkLine {
    QString text;
    QRectF rect; // in pixels of the page picture
};

// A white page of the given pixel size with each line drawn as a box of its own colour, turned by
// angle radians (counter-clockwise, y up) about the page's centre.
QImage inkPage(QSize size, const QList<InkLine> &lines, double angle = 0);

// Reads the boxes visible in a picture: one line per colour seen, with the line's text, the
// bounding box of its visible pixels and the slant of its lowest pixels, in recognizer
// coordinates. A line lists its pieces in the order of `lines`.
Ocr::Recognition readInk(const QImage &image, const QList<InkLine> &lines);

// A recognizer line from a box given in pixels of a picture of that size, y down.
Ocr::Line lineAt(const QString &text, const QRectF &rect, QSize picture, double slant = 0);
