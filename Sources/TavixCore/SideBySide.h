#pragma once
// Work on each item of a list (a document's pages, a book's blocks) side by side, for the stages
// whose work on one item depends only on that item and on what the calling thread worked out before.

#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

// Calls `each` with every index below `count`, in slices of at least 16 on threads side by side; a
// short list stays on the calling thread. `each` must touch nothing shared but what it only reads
// and what belongs to its own index.
template <class Each>
void sideBySide(qsizetype count, const Each &each)
{
    constexpr qsizetype perSlice = 16;
    const qsizetype slices = std::clamp<qsizetype>(count / perSlice, 1, QThread::idealThreadCount());
    const auto slice = [&](qsizetype s) {
        for (qsizetype k = s * count / slices; k < (s + 1) * count / slices; ++k)
            each(k);
    };
    std::vector<std::jthread> helpers;
    for (qsizetype s = 1; s < slices; ++s)
        helpers.emplace_back(slice, s);
    slice(0);
}
