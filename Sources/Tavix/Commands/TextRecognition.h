#pragma once
// File rewrites that close a document and open its file again.

namespace TextRecognition {
// How many rewrites are between closing a document and opening it again; while above 0 the
// application does not quit when its last window closes. Main thread.
extern int reopening;
} // namespace TextRecognition
