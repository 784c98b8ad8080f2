#pragma once
// The sentences for failures of the qpdf jobs.

#include <QString>

namespace QPDF { struct Failure; }

namespace QPDFTools {

QString describe(const QPDF::Failure &failure);

} // namespace QPDFTools
