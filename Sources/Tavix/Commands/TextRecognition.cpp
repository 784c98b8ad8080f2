#include "TextRecognition.h"

namespace TextRecognition {
int reopening = 0;
} // namespace TextRecognition
