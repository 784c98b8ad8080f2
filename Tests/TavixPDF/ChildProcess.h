#pragma once
// A child process with pipes on its standard input and output, for speaking to the recognition
// child byte by byte.

#include <QByteArray>
#include <QStringList>
#include <sys/types.h>

class ChildProcess {
public:
    // Starts program with arguments; the descriptors in keep are handed to the child under the
    // same numbers.
    ChildProcess(const QString &program, const QStringList &arguments, const QList<int> &keep = {});
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    bool write(const QByteArray &bytes);
    // Up to size bytes; fewer only at end of output.
    QByteArray read(size_t size);
    // One line without its line feed.
    QByteArray readLine();
    void closeInput();
    void closeOutput();
    // Blocks until the child ends; its exit status, or -signal when a signal ended it.
    int wait();

private:
    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
};

// A request frame: tag, width, height and the pixels (all bytes `fill`).
QByteArray requestFrame(uint32_t tag, uint32_t width, uint32_t height, char fill = char(0xff));

// The exit status of a process that is our child, waited for; -signal for a signal.
int waitForExit(pid_t pid);
