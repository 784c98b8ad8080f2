#pragma once

#include <QString>
#include <QStringView>

// The text with its diacritics dropped (canonical decomposition, combining marks removed) and its
// case folded, so that "Café" and "CAFE" fold alike.
QString foldCaseAndMarks(QStringView text);
