#pragma once
// Plain text with runs of character formats over it: how the results list shows bold words without
// ever reading a file name or a snippet as markup.

#include <QList>
#include <QString>
#include <QTextLayout>

struct StyledText {
    QString text;
    QList<QTextLayout::FormatRange> formats;

    void append(const QString &run, const QTextCharFormat &format);
};
