#pragma once
// The text forms of failures, as findings and messages quote them: the case name, then any values
// in parentheses, texts in double quotation marks.

#include <QString>

namespace PDFBytes { struct Failure; }

namespace FailureText {

// badObject(12), badSyntax(340), missing("Contents"), hasEarlierUpdate …
QString of(const PDFBytes::Failure &failure);

} // namespace FailureText
