#pragma once

#include <QStringList>

// "--ocr-helper": serves one parent as its recognition child; never returns.
[[noreturn]] int runOcrHelper(const QStringList &arguments);
