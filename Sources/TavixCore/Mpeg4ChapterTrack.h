#pragma once
// Inside the audio encoder's module (Mpeg4Audio.h).

#include <QString>

// Gives the chapter track of a finished file the timed-text description players look for. Throws
// AudioExportError::chapters when the file is not laid out as the muxer writes it.
void makeChapterTrackTimedText(const QString &path);
