#pragma once

// Internal to the engine layer.

#include <mupdf/fitz.h>

namespace PdfEngine {

// A stream over the open file `fd` (not closed by the stream) that reads it in blocks with
// pread(). The engine seeks to every object it loads: the C library's file stream asks the system
// to seek, and to read again, each time, and opening a document of many pages did little else.
// Here a seek into the block already read costs nothing, and the descriptor's offset is never used.
fz_stream *openFileStream(fz_context *ctx, int fd);

} // namespace PdfEngine
