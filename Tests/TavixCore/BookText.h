#pragma once
// A book as stable plain text, one block a line, for golden tests and the book-dump tool:
//   title: <title>
//   <kind>[ level] p<page>[ turns at→page,…]: <text or payload>

#include <TavixCore/Book.h>

#include <QString>

QString describe(const Book &book);
