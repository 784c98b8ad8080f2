// Measures a viewer's scrolling from outside, the same way for any program: starts it on an X
// screen with no window manager, sizes its window, sends its own fit-width key, waits until the
// screen is quiet, then turns the mouse wheel one step every 16 ms for 15 s (XTest) and records
// every screen update (XDamage on the root window; updates closer than 2 ms are one). Prints the
// update intervals (median, 99th percentile, largest, how many over 25 ms), the CPU seconds of the
// program's process tree per second scrolled and its resident memory after the scroll.
//
//   pdfview-scroll-probe [--key KEYSYM] [--size WxH] PROGRAM ARGS...

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

std::set<Window> topWindows(Display *display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::set<Window> out;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width > 100 && a.height > 100
                && a.c_class == InputOutput)
                out.insert(children[i]);
        }
        XFree(children);
    }
    return out;
}

// The user and system CPU seconds and the resident kB of `pid` and everything below it.
struct Usage {
    double cpu = 0;
    long rssKB = 0;
};
Usage treeUsage(pid_t top)
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> stats;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            const pid_t pid = pid_t(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            std::ifstream file("/proc/" + std::string(entry->d_name) + "/stat");
            std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(stat.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            parents[pid] = parent;
            stats[pid] = stat.substr(close + 2);
        }
        closedir(proc);
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    const long page = sysconf(_SC_PAGESIZE);
    Usage usage;
    for (const auto &[pid, stat] : stats) {
        bool inTree = false;
        for (pid_t p = pid; p > 1; p = parents.count(p) ? parents[p] : 0)
            if (p == top) {
                inTree = true;
                break;
            }
        if (!inTree)
            continue;
        // Fields from the state on: 3 state ... 14 utime, 15 stime, 24 rss (pages).
        std::istringstream fields(stat);
        std::vector<std::string> f((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
        if (f.size() < 22)
            continue;
        usage.cpu += (std::strtod(f[14 - 3].c_str(), nullptr) + std::strtod(f[15 - 3].c_str(), nullptr)) / double(ticks);
        usage.rssKB += std::strtol(f[24 - 3].c_str(), nullptr, 10) * page / 1024;
    }
    return usage;
}

double at(std::vector<double> sorted, size_t index) { return sorted.empty() ? 0 : sorted[std::min(index, sorted.size() - 1)]; }

} // namespace

int main(int argc, char **argv)
{
    std::string key;
    int width = 800, height = 600;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        if (!std::strcmp(argv[first], "--key"))
            key = argv[first + 1];
        else if (!std::strcmp(argv[first], "--size"))
            std::sscanf(argv[first + 1], "%dx%d", &width, &height);
        else
            break;
        first += 2;
    }
    if (first >= argc) {
        std::fputs("usage: pdfview-scroll-probe [--key KEYSYM] [--size WxH] PROGRAM ARGS...\n", stderr);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0, xtest = 0, major = 0, minor = 0;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)
        || !XTestQueryExtension(display, &xtest, &xtest, &major, &minor)) {
        std::fputs("needs an X display with XDamage and XTest\n", stderr);
        return 2;
    }
    const std::set<Window> before = topWindows(display);

    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    const auto finish = [&](int status) {
        kill(-child, SIGTERM);
        usleep(300000);
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
        return status;
    };

    // The program's window: the first new viewable one.
    Window window = 0;
    for (const double start = now(); !window && now() - start < 30; usleep(20000))
        for (Window w : topWindows(display))
            if (!before.count(w))
                window = w;
    if (!window) {
        std::puts("timeout (no window)");
        return finish(1);
    }
    XMoveResizeWindow(display, window, 0, 0, unsigned(width), unsigned(height));
    XSync(display, False);
    usleep(500000);
    XWarpPointer(display, None, window, 0, 0, 0, 0, width / 2, height / 2);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    if (!key.empty()) {
        const KeySym sym = XStringToKeysym(key.c_str());
        const KeyCode code = XKeysymToKeycode(display, sym);
        const bool shift = sym >= 'A' && sym <= 'Z';
        const KeyCode shiftCode = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, True, 0);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, False, 0);
    }
    XSync(display, False);

    const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    // Reads the damage events that came; returns the time of the last one, 0 for none.
    std::vector<double> updates;
    const auto drain = [&](bool record) {
        double last = 0;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify)
                continue;
            XDamageSubtract(display, damage, None, None);
            last = now();
            if (record && (updates.empty() || last - updates.back() > 0.002))
                updates.push_back(last);
        }
        return last;
    };
    // Quiet: no update for 1 s (at most 20 s).
    for (double quietSince = now(), start = now(); now() - quietSince < 1 && now() - start < 20; usleep(5000))
        if (drain(false) > 0)
            quietSince = now();

    const Usage startUsage = treeUsage(child);
    const double start = now();
    double next = start;
    const int fd = ConnectionNumber(display);
    while (now() - start < 15) {
        if (now() >= next) {
            XTestFakeButtonEvent(display, 5, True, 0);
            XTestFakeButtonEvent(display, 5, False, 0);
            XFlush(display);
            next += 0.016;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, std::max(0, int((next - now()) * 1000)));
        drain(true);
    }
    const double scrolled = now() - start;
    usleep(200000);
    drain(true);
    const Usage endUsage = treeUsage(child);

    std::vector<double> intervals;
    for (size_t i = 1; i < updates.size(); ++i)
        intervals.push_back((updates[i] - updates[i - 1]) * 1000);
    std::sort(intervals.begin(), intervals.end());
    const size_t n = intervals.size();
    std::printf("updates %zu\n", updates.size());
    std::printf("update_p50_ms %.2f\n", at(intervals, n / 2));
    std::printf("update_p99_ms %.2f\n", at(intervals, n * 99 / 100));
    std::printf("update_max_ms %.2f\n", n ? intervals.back() : 0.0);
    std::printf("updates_over_25ms %zu\n", size_t(std::count_if(intervals.begin(), intervals.end(), [](double i) { return i > 25; })));
    std::printf("cpu_s_per_s %.3f\n", (endUsage.cpu - startUsage.cpu) / scrolled);
    std::printf("rss_mb %.0f\n", endUsage.rssKB / 1024.0);
    return finish(0);
}
