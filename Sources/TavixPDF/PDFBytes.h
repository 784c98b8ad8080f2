#pragma once
// The PDF syntax layer: values kept as they stand in the file and their serialiser, the lexer
// for objects and content streams, the classic cross-reference reader, the incremental update.

#include "PDFBytesDocument.h"
#include "PDFBytesFailure.h"
#include "PDFBytesFile.h"
#include "PDFBytesLexer.h"
#include "PDFBytesUpdate.h"
#include "PDFBytesValue.h"
