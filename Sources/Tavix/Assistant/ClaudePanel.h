#pragma once
// The assistant side panel of a document window: the switch, then the consent text, the off
// note, the key entry or the working panel (answers above the ask area), following the model.

#include "Assistant/ClaudePanelModel.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QAction;
class TurnView;
class SentenceView;
class WrappedText;

class ClaudePanel : public QWidget {
    Q_OBJECT
public:
    explicit ClaudePanel(ClaudePanelModel &claude, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {320, 600}; }

    enum class Section { consent, off, key, working };
    Section section() const;

    // The parts the tests reach.
    QCheckBox *onOff() const { return m_switch; }
    QLineEdit *keyField() const { return m_keyField; }
    QPushButton *saveKeyButton() const { return m_saveKey; }
    QLineEdit *questionField() const { return m_question; }
    QLineEdit *pagesField() const { return m_pages; }
    QComboBox *modelMenu() const { return m_model; }
    QToolButton *tasksButton() const { return m_tasks; }
    QAction *streamingItem() const { return m_streaming; }
    QWidget *askArea() const { return m_ask; }
    QScrollArea *answers() const { return m_answers; }
    QList<TurnView *> turnViews() const { return m_turnViews; }
    QList<SentenceView *> arrivingViews() const { return m_arrivingViews; }
    QLabel *busyLabel() const { return m_busyLabel; }
    QPushButton *busyCancel() const { return m_busyCancel; }
    QLabel *hint() const { return m_hint; }
    QWidget *confirmation() const { return m_confirmation; }

private:
    QWidget *makeConsent();
    QWidget *makeKey();
    QWidget *makeWorking();
    QWidget *makeAsk();
    void refresh();
    void turnsChanged();
    void arrivingChanged();

    ClaudePanelModel &m_claude;
    QCheckBox *m_switch;
    QStackedWidget *m_sections;
    QLabel *m_consentHost = nullptr;
    QLineEdit *m_keyField = nullptr;
    QPushButton *m_saveKey = nullptr;
    QLabel *m_keyNotice = nullptr;
    QScrollArea *m_answers = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_hint = nullptr;
    QList<TurnView *> m_turnViews;
    QList<SentenceView *> m_arrivingViews;
    QWidget *m_busyRow = nullptr;
    QLabel *m_busyLabel = nullptr;
    QPushButton *m_busyCancel = nullptr;
    QWidget *m_ask = nullptr;
    QWidget *m_rows = nullptr;
    QLineEdit *m_pages = nullptr;
    QComboBox *m_model = nullptr;
    QLineEdit *m_question = nullptr;
    QToolButton *m_tasks = nullptr;
    QAction *m_streaming = nullptr;
    QWidget *m_sourceRow = nullptr;
    QLabel *m_sourceName = nullptr;
    QWidget *m_earlierRow = nullptr;
    QLabel *m_earlierName = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_confirmation = nullptr;
    WrappedText *m_pendingTitle = nullptr;
    QLabel *m_estimate = nullptr;
    QLabel *m_what = nullptr;
    QLabel *m_longPrompt = nullptr;
};
