#include "ChildProcess.h"

#include <QtEndian>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments, const QList<int> &keep)
{
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return;
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString &a : arguments)
        words.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : keep)
        posix_spawn_file_actions_adddup2(&actions, fd, fd);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

ChildProcess::~ChildProcess()
{
    closeInput();
    closeOutput();
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        waitForExit(m_pid);
    }
}

bool ChildProcess::write(const QByteArray &bytes)
{
    // The child may be gone: a write must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(m_in, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= size_t(n);
    }
    return true;
}

QByteArray ChildProcess::read(size_t size)
{
    QByteArray bytes;
    char buffer[4096];
    while (size_t(bytes.size()) < size) {
        const ssize_t n = ::read(m_out, buffer, std::min(sizeof buffer, size - size_t(bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

QByteArray ChildProcess::readLine()
{
    QByteArray line;
    for (QByteArray c = read(1); !c.isEmpty() && c != "\n"; c = read(1))
        line += c;
    return line;
}

void ChildProcess::closeInput()
{
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

void ChildProcess::closeOutput()
{
    if (m_out >= 0)
        ::close(m_out);
    m_out = -1;
}

int ChildProcess::wait()
{
    m_reaped = true;
    return waitForExit(m_pid);
}

int waitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1000;
    }
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

QByteArray requestFrame(uint32_t tag, uint32_t width, uint32_t height, char fill)
{
    QByteArray out(12, '\0');
    qToLittleEndian(tag, out.data());
    qToLittleEndian(width, out.data() + 4);
    qToLittleEndian(height, out.data() + 8);
    out.append(QByteArray(qsizetype(width) * height * 4, fill));
    return out;
}
