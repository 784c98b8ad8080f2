#pragma once

#include <QStringList>

// "--ocr-helper": serves one parent as its recognition child; never returns.
[[noreturn]] int runOcrHelper(const QStringList &arguments);
// "--warm-ocr": one warm-up recognition; prints how it went and how long it took.
int runWarmOcr(const QStringList &arguments);
