#include <Foundation/BuildInfo.h>

namespace BuildInfo {

QString version() { return QStringLiteral(LW_VERSION); }

QString identifier() { return QStringLiteral("org.lorewick.Lorewick"); }

} // namespace BuildInfo
