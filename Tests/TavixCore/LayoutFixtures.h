#pragma once
// Small builders for analyser tests.

#include <TavixCore/Book.h>

#include <QList>
#include <QString>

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
