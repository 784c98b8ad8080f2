#include "OCRHelper.h"

#include "OCRHelperFrames.h"
#include "Threads.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Where the exchange thread leaves its answer; shared, because a thread that outlives its pass
// still writes here after the pass has given up on it.
struct ExchangeBox {
    std::mutex lock;
    std::condition_variable signal;
    bool done = false;
    std::optional<OCRHelper::Outcome> outcome;

    void finish(std::optional<OCRHelper::Outcome> result)
    {
        std::lock_guard guard(lock);
        outcome = std::move(result);
        done = true;
        signal.notify_all();
    }

    bool waitUntil(Clock::time_point deadline)
    {
        std::unique_lock guard(lock);
        return signal.wait_until(guard, deadline, [this] { return done; });
    }
};

Clock::time_point after(Clock::time_point from, double seconds)
{
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The child's processor time (user and system) in nanoseconds.
std::optional<uint64_t> cpu(pid_t pid)
{
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) != 0)
        return std::nullopt;
    timespec spent;
    if (clock_gettime(clock, &spent) != 0)
        return std::nullopt;
    return uint64_t(spent.tv_sec) * 1'000'000'000u + uint64_t(spent.tv_nsec);
}

// Waits for the exchange; with an idle limit the child must keep using processor time.
// Answers (finished, idled).
std::pair<bool, bool> wait(ExchangeBox &box, pid_t pid, double limit, std::optional<double> idle)
{
    const Clock::time_point deadline = after(Clock::now(), limit);
    if (!idle)
        return {box.waitUntil(deadline), false};

    const double poll = std::min(*idle / 5, 1.0);
    constexpr uint64_t progressStep = 50'000'000; // 50 ms of processor time
    // The processor time at the last progress; none while it cannot be read.
    std::optional<uint64_t> baseline = cpu(pid);
    Clock::time_point lastProgress = Clock::now();
    for (;;) {
        if (box.waitUntil(std::min(after(Clock::now(), poll), deadline)))
            return {true, false};
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return {false, false};
        const std::optional<uint64_t> sample = cpu(pid);
        const bool progressed = !sample || !baseline || *sample >= baseline.value_or(0) + progressStep;
        if (progressed) {
            lastProgress = now;
            baseline = sample;
        }
        if (std::chrono::duration<double>(now - lastProgress).count() >= *idle)
            return {false, true};
    }
}

// The picture as the wire carries it: rows of red, green, blue and one ignored byte.
QImage pixels(const QImage &image)
{
    const qint64 width = image.width();
    const qint64 height = image.height();
    if (image.isNull() || width <= 0 || height <= 0 || width * height > qint64(OCRHelperFrames::maxPixels))
        return {};
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGBX8888);
    // Transparent parts are drawn over a zeroed (black) buffer.
    QImage out(image.size(), QImage::Format_RGBX8888);
    if (out.isNull())
        return {};
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

} // namespace

OCRHelper::OCRHelper(QString executable, QStringList arguments, std::shared_ptr<PageOCRWatch> watch)
    : m_executable(std::move(executable)), m_arguments(std::move(arguments)), m_watch(std::move(watch))
{
}

OCRHelper::~OCRHelper()
{
    std::lock_guard reading(m_reading);
    if (m_pid != 0) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
}

int OCRHelper::started() const
{
    std::lock_guard guard(m_state);
    return m_started;
}

pid_t OCRHelper::lastPid() const
{
    std::lock_guard guard(m_state);
    return m_lastPid;
}

std::optional<QString> OCRHelper::locate()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString path = self.symLinkTarget();
    if (!path.isEmpty() && QFileInfo(path).fileName() == QLatin1String("lorewick"))
        return path;
    // The project's other programs (tests, benchmarks, tools) use the lorewick of their own build.
    const QFileInfo built(QStringLiteral(LW_BUILT_LOREWICK));
    if (built.isFile() && built.isExecutable())
        return built.absoluteFilePath();
    return std::nullopt;
}

bool OCRHelper::spawn()
{
    int request[2];
    int reply[2];
    if (pipe2(request, O_CLOEXEC) != 0)
        return false;
    if (pipe2(reply, O_CLOEXEC) != 0) {
        ::close(request[0]);
        ::close(request[1]);
        return false;
    }

    const QByteArray program = m_executable.toLocal8Bit();
    std::vector<QByteArray> words{program};
    for (const QString &argument : m_arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The child gets the request pipe as standard input and the reply pipe as standard output,
    // inherits standard error, and nothing else.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, request[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reply[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ::close(request[0]);
    ::close(reply[1]);
    if (rc != 0) {
        ::close(request[1]);
        ::close(reply[0]);
        return false;
    }
    m_pid = pid;
    m_toHelper = request[1];
    m_fromHelper = reply[0];
    std::lock_guard guard(m_state);
    ++m_started;
    m_lastPid = pid;
    return true;
}

OCRHelper::Outcome OCRHelper::failure(bool counts, bool idled)
{
    if (!counts)
        return {Outcome::Kind::lost, {}};
    int inRow;
    {
        std::lock_guard guard(m_state);
        inRow = ++m_inRow;
    }
    // Two counted losses in a row stall recognition for good, unless the last one was the child
    // sitting idle (a recognizer that is merely slow to start is not stuck).
    if (!idled && inRow >= 2)
        m_watch->setStalled();
    return {Outcome::Kind::lost, {}};
}

void OCRHelper::reap(bool closeDescriptors)
{
    if (closeDescriptors) {
        ::close(m_toHelper);
        ::close(m_fromHelper);
    }
    int status;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = 0;
    m_toHelper = -1;
    m_fromHelper = -1;
}

OCRHelper::Outcome OCRHelper::read(const QImage &image, double limit, std::optional<double> idle, bool counts)
{
    std::lock_guard reading(m_reading);
    const QImage wire = pixels(image);
    if (wire.isNull())
        return {Outcome::Kind::failed, {}};
    if (m_pid == 0 && !spawn())
        return failure(counts, false);

    auto box = std::make_shared<ExchangeBox>();
    const int to = m_toHelper;
    const int from = m_fromHelper;
    const bool running = startDetachedThread("tavix.ocr.exchange", 0, [box, wire, to, from] {
        // A write to a dead child must fail with an error, not end this process. SIGPIPE is raised
        // on the writing thread; blocked here, it dies with the thread.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        box->finish(OCRHelperFrames::exchange(wire, to, from));
    });
    bool finished = false;
    bool idled = false;
    if (running)
        std::tie(finished, idled) = wait(*box, m_pid, limit, idle);

    if (finished && box->outcome) {
        if (counts) {
            std::lock_guard guard(m_state);
            m_inRow = 0;
        }
        return *box->outcome;
    }
    ::kill(m_pid, SIGKILL);
    if (running && !finished)
        finished = box->waitUntil(after(Clock::now(), 10));
    // A thread still blocked in the exchange after that keeps its descriptors.
    reap(finished || !running);
    return failure(counts, idled);
}
