#pragma once
// The sentence being read, as the original-page pane finds it on the PDF page.

#include <QString>

struct PageSentence {
    int n = 0;    // its speech chunk in the book, from 0
    int page = 0; // the 0-based PDF page it starts on
    QString text; // as printed on the page where the book keeps that, else as spoken
    friend bool operator==(const PageSentence &, const PageSentence &) = default;
};
