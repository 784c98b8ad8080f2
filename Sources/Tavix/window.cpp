// The windowed application as a module that `lorewick` loads when no windowless mode is asked for.

#include "App/Application.h"

#include <QCoreApplication>

#include <cstdio>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Why the engine's sandbox cannot start here, or nullptr: it refuses to run as root, and it needs
// new user, process and network namespaces, which some systems do not give to programs. A child
// tries to make them, so that this process stays as it was.
const char *sandboxCannotStart()
{
    if (geteuid() == 0)
        return "running as root";
    const pid_t child = fork();
    if (child == 0)
        _exit(unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "this system does not let programs make user namespaces";
    return nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int lorewickRunApplication(int &argc, char **argv,
                                                                           const QStringList &arguments)
{
    // Where the web engine's sandbox cannot start, the engine ends the whole process on entering
    // Read mode. The book view loads only this program's own pages (its request guard refuses
    // anything else), so there it runs without the sandbox, and says so.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        if (const char *why = sandboxCannotStart()) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            std::fprintf(stderr, "lorewick: the web engine runs without its sandbox: %s\n", why);
        }
    return runApplication(argc, argv, arguments);
}
