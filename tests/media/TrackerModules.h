// Minimal tracker modules, written byte by byte: one looped sample, one pattern, four notes a
// quarter of the pattern apart (about 8 s of sound). Kinds: "mod" (ProTracker, M.K.), "s3m"
// (Scream Tracker 3), "stm" (Scream Tracker 2), "mtm" (MultiTracker), "ult" (UltraTracker 1.6).
#pragma once

#include <QByteArray>
#include <QString>

namespace testmedia {

// An empty array for a kind not listed above.
QByteArray TrackerModule(const QString& kind);

} // namespace testmedia
