#include "WindowlessModes.h"

#include "SegmentsMode.h"

// Dispatch order matters: the first switch that equals the first argument decides.
QList<WindowlessModeEntry> windowlessModes()
{
    return {
        {"--segments", "--segments in.pdf", runSegments},
    };
}
