// A stand-in for the recognition child that answers in scripted ways, well-formed or not, so that
// the client's handling of every kind of reply can be seen. The first argument names the script.

#include <TavixPDF/OCRHelperFrames.h>

#include <QByteArray>
#include <QDir>
#include <QtEndian>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void put(QByteArray &out, uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void send(const QByteArray &bytes)
{
    if (!OCRHelperFrames::writeAll(STDOUT_FILENO, bytes.constData(), size_t(bytes.size())))
        _exit(0);
}

QByteArray header(uint32_t status, uint32_t count)
{
    QByteArray out;
    put(out, OCRHelperFrames::tag);
    put(out, status);
    put(out, count);
    return out;
}

// The answer of "lines": the size, and the red, green, blue of the first pixel.
void answerLines(uint32_t width, uint32_t height, const QByteArray &pixels)
{
    const auto *p = reinterpret_cast<const unsigned char *>(pixels.constData());
    Ocr::Recognition answer{Ocr::Recognition::Status::recognized, {}};
    answer.lines.append({QStringLiteral("%1x%2 %3 %4 %5").arg(width).arg(height).arg(p[0]).arg(p[1]).arg(p[2]),
                         {0.25, 0.5, 0.5, 0.125}, {0.25, 0.5}, {0.75, 0.625}});
    answer.lines.append({QStringLiteral("Zweite Zeile \u00e9"), {0, 0, 1, 1}, {0, 0}, {1, 0}});
    send(OCRHelperFrames::reply(answer));
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray script = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    for (;;) {
        const std::optional<QByteArray> head = OCRHelperFrames::readExactly(STDIN_FILENO, 12);
        if (!head)
            return 0;
        const uint32_t width = qFromLittleEndian<uint32_t>(head->constData() + 4);
        const uint32_t height = qFromLittleEndian<uint32_t>(head->constData() + 8);
        const std::optional<QByteArray> pixels = OCRHelperFrames::readExactly(STDIN_FILENO, size_t(width) * height * 4);
        if (!pixels)
            return 2;

        if (script == "lines") {
            answerLines(width, height, *pixels);
        } else if (script == "meet") {
            // Answers as "lines" once two children have taken a request, each leaving its mark in
            // the folder named by the second argument: children read one after another never meet.
            const QDir folder(QString::fromLocal8Bit(argv[2]));
            const QByteArray mark = folder.filePath(QString::number(getpid())).toLocal8Bit();
            ::close(::open(mark.constData(), O_CREAT | O_WRONLY, 0600));
            while (folder.entryList(QDir::Files).size() < 2)
                usleep(1000);
            answerLines(width, height, *pixels);
        } else if (script == "log") {
            // Answers as "lines" after 50 ms, writing "start W" and "end W" (W the picture's
            // width) as lines of the file named by the second argument.
            const int log = ::open(argv[2], O_CREAT | O_WRONLY | O_APPEND, 0600);
            const auto note = [&](const char *what) {
                const QByteArray line = what + (' ' + QByteArray::number(width)) + '\n';
                (void)!::write(log, line.constData(), size_t(line.size()));
            };
            note("start");
            usleep(50'000);
            note("end");
            ::close(log);
            answerLines(width, height, *pixels);
        } else if (script == "die-once") {
            // The first request of all the children started with the same second argument (a file
            // to make) ends its child without an answer; the others are answered as "lines".
            const int made = ::open(argv[2], O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (made >= 0)
                _exit(0);
            answerLines(width, height, *pixels);
        } else if (script == "empty") {
            send(OCRHelperFrames::reply({Ocr::Recognition::Status::recognized, {}}));
        } else if (script == "failed") {
            send(OCRHelperFrames::reply({Ocr::Recognition::Status::failed, {}}));
        } else if (script == "unavailable") {
            send(OCRHelperFrames::reply({Ocr::Recognition::Status::unavailable, {}}));
        } else if (script == "wrong-tag") {
            QByteArray out = header(0, 0);
            out[0] = 'T';
            send(out);
        } else if (script == "too-many") {
            send(header(0, 100'001));
        } else if (script == "too-long") {
            QByteArray out = header(0, 1);
            put(out, 1'048'577);
            send(out);
        } else if (script == "not-utf8") {
            QByteArray out = header(0, 1);
            put(out, 2);
            out.append("\xff\xfe", 2);
            out.append(QByteArray(64, '\0'));
            send(out);
        } else if (script == "short") {
            QByteArray out = header(0, 1);
            put(out, 5);
            out.append("Hel");
            send(out);
            return 0;
        } else if (script == "busy") {
            // Keeps the processor busy and never answers.
            volatile unsigned long long spin = 0;
            for (;;)
                spin = spin + 1;
        } else if (script == "idle") {
            for (;;)
                pause();
        } else {
            return 3;
        }
    }
}
