#pragma once
// The playback bar of focus mode in Read mode: previous sentence, read aloud or pause, next sentence
// and the reading position, driving the read engine for the window's session. Off until the book
// is ready.

#include "Capsule.h"

#include <QPointer>

class BookSession;
class QLabel;
class QToolButton;
class ReadEngine;

class FocusPlayback : public Capsule {
    Q_OBJECT
public:
    FocusPlayback(BookSession &session, ReadEngine &engine, QWidget *parent = nullptr);

    BookSession *session() const { return m_session; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *nextButton() const { return m_next; }
    QLabel *positionLabel() const { return m_position; }

private:
    void skip(bool forward);
    void play();
    void refresh();

    QPointer<BookSession> m_session;
    ReadEngine &m_engine;
    QToolButton *m_previous;
    QToolButton *m_play;
    QToolButton *m_next;
    QLabel *m_position;
};
