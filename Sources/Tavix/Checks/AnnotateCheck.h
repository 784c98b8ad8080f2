#pragma once
// The annotate check ("--annotate-check"), which runs in every document window.

namespace AnnotateCheck {

// The documents named on the command line that have not been checked yet.
inline int remaining = 0;

} // namespace AnnotateCheck
