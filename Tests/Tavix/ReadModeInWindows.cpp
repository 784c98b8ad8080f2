// Windows switched to Read mode start the web engine, which refuses to run as root with its
// sandbox (CI runs as root), and build books, which go to the standard paths' test folders rather
// than the user's cache.

#include <QStandardPaths>

namespace {

[[maybe_unused]] const bool prepared = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

} // namespace
