#pragma once
// Detached worker threads with a name (as tools show it) and, where asked, a stack size.

#include <cstddef>
#include <functional>

// Starts body on a new detached thread; false when no thread could be made.
bool startDetachedThread(const char *name, std::size_t stackBytes, std::function<void()> body);

// The stack of the recognition threads: Tesseract's recursion needs more than the smallest stacks.
constexpr std::size_t recognitionStack = 4 * 1024 * 1024;
