#pragma once
// Small builders for analyser tests.

#include <TavixCore/Book.h>

#include <QList>
#include <QString>

#include <ostream>

inline void PrintTo(const Box &b, std::ostream *out)
{
    *out << "Box{" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << "}";
}

inline void PrintTo(const TextSegment &s, std::ostream *out)
{
    *out << "\"" << s.text.toStdString() << "\" ";
    PrintTo(s.box, out);
    *out << " " << s.fontSize;
}

inline TextSegment seg(const QString &text, double x, double y, double width, double height = 10, double size = 10)
{
    return TextSegment{text, {x, y, width, height}, size};
}

inline PageInput page(qint64 index, QList<TextSegment> segments, double width = 600, double height = 800)
{
    return PageInput{index, width, height, std::move(segments)};
}

inline QStringList texts(const QList<TextSegment> &segments)
{
    QStringList out;
    for (const TextSegment &s : segments)
        out.append(s.text);
    return out;
}

// A line of body text of exactly `n` characters.
inline QString prose(int n, QChar fill = u'a')
{
    return QString(n, fill);
}
