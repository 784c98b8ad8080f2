#include "WindowlessModes.h"

// Dispatch order matters: the first switch that equals the first argument decides.
QList<WindowlessModeEntry> windowlessModes()
{
    return {
    };
}
