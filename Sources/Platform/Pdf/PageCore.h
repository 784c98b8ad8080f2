#pragma once

// Internal to the engine layer: the shared state of one loaded page.

#include "Engine.h"
#include "PdfGeometry.h"
#include "PdfObject.h"
#include "PdfText.h"

#include <optional>

namespace PdfEngine {

struct PageCore {
    std::shared_ptr<DocumentCore> document;
    int index = 0;
    PdfPageGeometry geometry;
    PdfObject dictionary;
    fz_matrix ctm = fz_identity; // user space to the engine's display space, as the engine draws
    fz_rect bounds = fz_empty_rect; // the page in the engine's display space
    OwnedPage page;
    // Made on first use under the document's lock, then read only.
    std::optional<PdfPageText> text;
    OwnedDisplayList contents;
    OwnedDisplayList annotations;

    ~PageCore();
    // Loads page `index` of `document`; throws PdfFailure.
    static std::shared_ptr<PageCore> load(const std::shared_ptr<DocumentCore> &document, int index);
};

} // namespace PdfEngine
