#pragma once
// The version of this build: the project's one version number, from the build system. It is the
// application's version and also the build number that stamps compare to notice a new build.

#include <QString>

namespace BuildInfo {

QString version();

// The application identifier, built in: names the keyring items and folders of the application.
QString identifier();

} // namespace BuildInfo
