#pragma once
// Text reduced to what a reader would match on: letters, marks and numbers.

#include <QString>
#include <QStringView>

struct KeyedText {
    // NFKC, lowercased without a locale, then only the scalars of categories L, M and N, in order.
    static QString key(QStringView text);
};
