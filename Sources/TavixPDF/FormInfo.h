#pragma once
// Which kind of interactive form a document holds, and the notices the window shows about forms.

#include <QString>

#include <optional>

class PdfDocument;

namespace FormInfo {

enum class Kind { None, AcroForm, Hybrid, XfaOnly };

// Read from the catalog's /AcroForm: its /Fields array and whether it has /XFA.
Kind kind(const PdfDocument &document);
// The notice after a save that left `count` checkboxes or radio buttons as plain drawings.
std::optional<QString> notice(int damagedButtons);
// The notice strip for a form the program cannot fully handle.
std::optional<QString> notice(Kind kind);

} // namespace FormInfo
