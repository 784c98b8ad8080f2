#pragma once
// The sheet shown while text is recognised: a progress line, a bar and Cancel, which stops the
// recognition after the page it is reading.

#include <QDialog>

#include <memory>
#include <mutex>

class QLabel;
class QProgressBar;
class QTimer;

// Shared with the recognition task; read and written under its lock.
class CancelFlag {
public:
    void cancel()
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    bool cancelled() const
    {
        std::lock_guard lock(m_lock);
        return m_cancelled;
    }

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
};

class ProgressSheet : public QDialog {
    Q_OBJECT
public:
    ProgressSheet(int total, QWidget *window);

    const std::shared_ptr<CancelFlag> flag = std::make_shared<CancelFlag>();
    // Pages finished so far; refreshes the line.
    void setDone(int done);
    // Rewrites the line from the state; only a changed text is set.
    void refresh();
    void cancel();
    QString line() const;

protected:
    void reject() override { cancel(); }

private:
    QLabel *m_label;
    QProgressBar *m_bar;
    QTimer *m_timer;
    int m_total;
    int m_done = 0;
    bool m_stopping = false;
};
