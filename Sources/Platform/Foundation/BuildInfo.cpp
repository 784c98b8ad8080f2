#include <Foundation/BuildInfo.h>

namespace BuildInfo {

QString version() { return QStringLiteral(LW_VERSION); }

} // namespace BuildInfo
