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

// The engine frees some of its own objects through a base without a virtual destructor when a
// page that has loaded goes away.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }
