#pragma once
// The text forms of failures, as findings and messages quote them: the case name, then any values
// in parentheses, texts in double quotation marks.

#include <QString>

namespace PDFBytes { struct Failure; }
namespace PageTree { struct Failure; }
namespace TextLayer { struct Failure; }

namespace FailureText {

// badObject(12), badSyntax(340), missing("Contents"), hasEarlierUpdate …
QString of(const PDFBytes::Failure &failure);
// noSuchPage(4), wrongPageCount …
QString of(const PageTree::Failure &failure);
// noText(page: 2), overlayShape("…"), stalled …
QString of(const TextLayer::Failure &failure);

} // namespace FailureText
