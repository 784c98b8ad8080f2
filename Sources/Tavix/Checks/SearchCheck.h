#pragma once
// The folder search check ("--search-check FOLDER QUERY FILE"), which runs without a document
// window: the Search Folder window indexes the folder, the query is typed into it, the first hit
// is opened, and the check writes what it saw and its verdict, "search ok" (status 0) or
// "search FAILED" (status 1).

#include <QString>

namespace SearchCheck {

// The word the opened page must have selected: the first word of the query's first term that is
// not excluded; the whole query when there is none.
QString firstWord(const QString &query);

// Starts the check; returns at once.
void run(const QString &folder, const QString &query, const QString &out);

} // namespace SearchCheck
