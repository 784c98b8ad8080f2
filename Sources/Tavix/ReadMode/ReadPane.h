#pragma once
// What a window shows in Read mode: the session's book, and over it the build's progress, the
// failure message, the audio export's progress or the book's notice. Follows the session.

#include <QPointer>
#include <QStringList>
#include <QWidget>

class BookSession;
class QLabel;
class QPushButton;
class QProgressBar;

class ReadPane : public QWidget {
    Q_OBJECT
public:
    enum class Layer { none, progress, building, failure, exporting, notice };
    struct Look {
        bool book = false;
        Layer layer = Layer::none;
        QStringList texts;
        friend bool operator==(const Look &, const Look &) = default;
    };
    // What shows for a session's state.
    static Look look(const BookSession &session);

    explicit ReadPane(BookSession &session, QWidget *parent = nullptr);
    // The session keeps its web view: it is handed back, not deleted with the pane.
    ~ReadPane() override;

    BookSession *session() const;
    const Look &shown() const { return m_shown; }
    // The capsule's button: "Cancel" while exporting, "Dismiss" with a notice.
    QPushButton *button() const { return m_button; }

private:
    void refresh();

    QPointer<BookSession> m_session;
    QPointer<QWidget> m_book;
    QWidget *m_capsule;
    QProgressBar *m_capsuleSpinner;
    QLabel *m_capsuleIcon;
    QLabel *m_capsuleText;
    QPushButton *m_button;
    QWidget *m_column;
    QList<QLabel *> m_columnTexts;
    QLabel *m_failure;
    Look m_shown;
};
