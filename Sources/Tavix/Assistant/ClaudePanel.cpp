#include "Assistant/ClaudePanel.h"

#include "Annotate/CommentStyle.h"
#include "Assistant/AssistantStyle.h"
#include "Assistant/SentenceView.h"
#include "Assistant/TurnView.h"
#include "Assistant/WrappedText.h"

#include <Foundation/Text.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One line of plain text with its middle left out when it does not fit.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setFull(const QString &text)
    {
        m_full = text;
        update();
    }
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

QLabel *plain(const QString &text, QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // outside text is never read as markup
    label->setWordWrap(wrap);
    return label;
}

QPushButton *linkButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    CommentStyle::caption(button);
    AssistantStyle::colour(button, AssistantStyle::link);
    return button;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void setIfChanged(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

ClaudePanel::ClaudePanel(ClaudePanelModel &claude, QWidget *parent) : QWidget(parent), m_claude(claude)
{
    setMinimumWidth(260);
    setMaximumWidth(440);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_switch = new QCheckBox(u"Claude"_s, this);
    AssistantStyle::headline(m_switch);
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(10, 10, 10, 10);
    switchRow->addWidget(m_switch);
    stack->addLayout(switchRow);
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_claude.turnOn();
        else
            m_claude.turnOff();
        refresh(); // the switch shows the settings, not the click
    });
    stack->addWidget(divider(this));

    m_sections = new QStackedWidget(this);
    m_sections->addWidget(makeConsent());
    auto *off = new QWidget(this);
    auto *offStack = new QVBoxLayout(off);
    offStack->setContentsMargins(16, 16, 16, 16);
    QLabel *note = plain(u"Claude is off. Nothing leaves this computer."_s, off);
    note->setAlignment(Qt::AlignHCenter);
    CommentStyle::secondary(note);
    offStack->addWidget(note);
    offStack->addStretch();
    m_sections->addWidget(off);
    m_sections->addWidget(makeKey());
    m_sections->addWidget(makeWorking());
    stack->addWidget(m_sections, 1);

    connect(&m_claude, &ClaudePanelModel::changed, this, &ClaudePanel::refresh);
    connect(&m_claude, &ClaudePanelModel::turnsChanged, this, &ClaudePanel::turnsChanged);
    connect(&m_claude, &ClaudePanelModel::arrivingChanged, this, &ClaudePanel::arrivingChanged);
    turnsChanged();
    arrivingChanged();
    refresh();
}

QWidget *ClaudePanel::makeConsent()
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    QLabel *title = plain(u"Before you turn Claude on"_s, content);
    AssistantStyle::headline(title);
    stack->addWidget(title);
    stack->addWidget(plain(u"What is sent: the text of the pages you choose, each under its page number, with your "
                           u"question. A task that uses your selection or your highlights sends those too."_s,
                           content));
    stack->addWidget(plain(u"What is not sent: the PDF file, its pictures, or anything from other documents, except the "
                           u"text of a cited paper you choose for Does the Source Support This? or of an earlier "
                           u"version you choose for Compare with Earlier Version."_s,
                           content));
    m_consentHost = plain(QString(), content);
    stack->addWidget(m_consentHost);
    QLabel *wrong = plain(u"Answers can be wrong. Each sentence links to a page and a quote; a quote that is not on its "
                          u"page is struck out."_s,
                          content);
    CommentStyle::secondary(wrong);
    stack->addWidget(wrong);
    auto *buttons = new QHBoxLayout;
    auto *notNow = new QPushButton(u"Not Now"_s, content);
    auto *turnOn = new QPushButton(u"Turn On"_s, content);
    turnOn->setDefault(true);
    buttons->addWidget(notNow);
    buttons->addWidget(turnOn);
    buttons->addStretch();
    stack->addLayout(buttons);
    stack->addStretch();
    connect(notNow, &QPushButton::clicked, this, [this] { m_claude.setAskingConsent(false); });
    connect(turnOn, &QPushButton::clicked, this, [this] { m_claude.agree(); });
    auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), content, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, turnOn, &QPushButton::click);
    scroll->setWidget(content);
    return scroll;
}

QWidget *ClaudePanel::makeKey()
{
    auto *section = new QWidget(this);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    QLabel *title = plain(u"Your Anthropic API key"_s, section);
    AssistantStyle::headline(title);
    stack->addWidget(title);
    m_keyField = new QLineEdit(section);
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(u"sk-ant-…"_s);
    stack->addWidget(m_keyField);
    QLabel *help = plain(u"Kept in your keyring on this computer. Make one at console.anthropic.com."_s, section);
    CommentStyle::caption(help);
    CommentStyle::secondary(help);
    stack->addWidget(help);
    m_saveKey = new QPushButton(u"Save Key"_s, section);
    auto *row = new QHBoxLayout;
    row->addWidget(m_saveKey);
    row->addStretch();
    stack->addLayout(row);
    m_keyNotice = plain(QString(), section);
    CommentStyle::caption(m_keyNotice);
    AssistantStyle::colour(m_keyNotice, AssistantStyle::red);
    stack->addWidget(m_keyNotice);
    stack->addStretch();
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString &text) { m_claude.setKeyDraft(text); });
    connect(m_keyField, &QLineEdit::returnPressed, this, [this] { m_claude.saveKey(); });
    connect(m_saveKey, &QPushButton::clicked, this, [this] { m_claude.saveKey(); });
    return section;
}

QWidget *ClaudePanel::makeWorking()
{
    auto *working = new QWidget(this);
    auto *stack = new QVBoxLayout(working);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_answers = new QScrollArea(working);
    m_answers->setWidgetResizable(true);
    m_answers->setFrameShape(QFrame::NoFrame);
    m_answers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_answers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *list = new QWidget(m_answers);
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(12, 12, 12, 12);
    m_list->setSpacing(14);
    m_hint = plain(u"Ask about this PDF, or pick a task. Every sentence of the answer links to its page."_s, list);
    CommentStyle::secondary(m_hint);
    m_list->addWidget(m_hint);
    m_busyRow = new QWidget(list);
    auto *busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_busyRow);
    spinner->setRange(0, 0);
    spinner->setFixedSize(16, 16);
    spinner->setTextVisible(false);
    m_busyLabel = plain(QString(), m_busyRow, false);
    m_busyCancel = new QPushButton(u"Cancel"_s, m_busyRow);
    busy->addWidget(spinner);
    busy->addWidget(m_busyLabel);
    busy->addStretch();
    busy->addWidget(m_busyCancel);
    connect(m_busyCancel, &QPushButton::clicked, this, [this] { m_claude.cancel(); });
    m_list->addWidget(m_busyRow);
    m_list->addStretch();
    m_answers->setWidget(list);
    stack->addWidget(m_answers, 1);
    stack->addWidget(divider(working));
    stack->addWidget(makeAsk());
    return working;
}

QWidget *ClaudePanel::makeAsk()
{
    m_ask = new QWidget(this);
    auto *stack = new QVBoxLayout(m_ask);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);

    m_rows = new QWidget(m_ask);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto *first = new QHBoxLayout;
    m_pages = new QLineEdit(m_rows);
    m_pages->setPlaceholderText(u"Pages: all"_s);
    m_pages->setToolTip(u"Which pages to send, like 1-5, 8. Empty sends every page."_s);
    m_model = new QComboBox(m_rows);
    m_model->setToolTip(u"Automatic uses Haiku, and Sonnet for the tasks that need it"_s);
    m_model->setAccessibleName(u"Model"_s);
    m_model->addItem(u"Automatic"_s);
    for (const ClaudeModel model : ClaudeModel::allCases())
        m_model->addItem(model.name());
    first->addWidget(m_pages, 1);
    first->addWidget(m_model);
    rows->addLayout(first);
    connect(m_pages, &QLineEdit::textEdited, this, [this](const QString &text) { m_claude.setRange(text); });
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        m_claude.setChoice(index == 0 ? std::nullopt : std::optional(ClaudeModel::allCases().value(index - 1, ClaudeModel::haiku)));
    });

    auto *second = new QHBoxLayout;
    m_question = new QLineEdit(m_rows);
    m_question->setPlaceholderText(u"Ask about this PDF"_s);
    connect(m_question, &QLineEdit::textEdited, this, [this](const QString &text) { m_claude.setQuestion(text); });
    connect(m_question, &QLineEdit::returnPressed, this, [this] { m_claude.prepare(std::nullopt); });
    m_tasks = new QToolButton(m_rows);
    m_tasks->setText(u"Tasks"_s);
    m_tasks->setPopupMode(QToolButton::InstantPopup);
    m_tasks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *menu = new QMenu(m_tasks);
    for (const SmartTask &task : SmartTask::all())
        connect(menu->addAction(task.title), &QAction::triggered, this, [this, task] { m_claude.prepare(task); });
    menu->addSeparator();
    connect(menu->addAction(u"Choose Cited Paper…"_s), &QAction::triggered, this, [this] { m_claude.chooseSource(); });
    connect(menu->addAction(u"Choose Earlier Version…"_s), &QAction::triggered, this, [this] { m_claude.chooseEarlier(); });
    m_streaming = menu->addAction(u"Show Sentences as They Arrive"_s);
    m_streaming->setCheckable(true);
    connect(m_streaming, &QAction::triggered, this, [this] {
        m_claude.settings().setStreaming(!m_claude.settings().streaming());
    });
    connect(menu->addAction(u"Remove API Key…"_s), &QAction::triggered, this, [this] { m_claude.removeKey(); });
    m_tasks->setMenu(menu);
    second->addWidget(m_question, 1);
    second->addWidget(m_tasks);
    rows->addLayout(second);

    const auto fileRow = [&](const QString &what, QLabel *&name, const std::function<void()> &clear) {
        auto *row = new QWidget(m_rows);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel *label = plain(what, row, false);
        CommentStyle::caption(label);
        auto *elided = new ElidedLabel(row);
        CommentStyle::caption(elided);
        name = elided;
        QPushButton *button = linkButton(u"Clear"_s, row);
        connect(button, &QPushButton::clicked, this, clear);
        layout->addWidget(label);
        layout->addWidget(elided, 1);
        layout->addWidget(button);
        rows->addWidget(row);
        return row;
    };
    m_sourceRow = fileRow(u"Cited paper: "_s, m_sourceName, [this] { m_claude.setSource(std::nullopt); });
    m_earlierRow = fileRow(u"Earlier version: "_s, m_earlierName, [this] { m_claude.setEarlier(std::nullopt); });
    m_notice = plain(QString(), m_rows);
    CommentStyle::caption(m_notice);
    AssistantStyle::colour(m_notice, AssistantStyle::red);
    rows->addWidget(m_notice);
    stack->addWidget(m_rows);

    m_confirmation = new QWidget(m_ask);
    auto *confirm = new QVBoxLayout(m_confirmation);
    confirm->setContentsMargins(0, 0, 0, 0);
    confirm->setSpacing(6);
    m_pendingTitle = new WrappedText(m_confirmation);
    AssistantStyle::callout(m_pendingTitle, QFont::Medium);
    m_pendingTitle->setMaximumLines(2);
    m_estimate = plain(QString(), m_confirmation);
    CommentStyle::caption(m_estimate);
    m_what = plain(QString(), m_confirmation);
    CommentStyle::caption(m_what);
    CommentStyle::secondary(m_what);
    m_longPrompt = plain(u"Over 100,000 tokens, Haiku bills at its long-prompt rate. Fewer pages cost less."_s, m_confirmation);
    CommentStyle::caption(m_longPrompt);
    AssistantStyle::colour(m_longPrompt, AssistantStyle::orange);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(u"Cancel"_s, m_confirmation);
    auto *send = new QPushButton(u"Send"_s, m_confirmation);
    send->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    buttons->addStretch();
    connect(cancel, &QPushButton::clicked, this, [this] { m_claude.cancel(); });
    connect(send, &QPushButton::clicked, this, [this] { m_claude.confirm(); });
    auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), m_confirmation, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, send, &QPushButton::click);
    confirm->addWidget(m_pendingTitle);
    confirm->addWidget(m_estimate);
    confirm->addWidget(m_what);
    confirm->addWidget(m_longPrompt);
    confirm->addLayout(buttons);
    stack->addWidget(m_confirmation);
    return m_ask;
}

ClaudePanel::Section ClaudePanel::section() const
{
    if (m_claude.askingConsent())
        return Section::consent;
    if (!m_claude.switches().enabled)
        return Section::off;
    if (!m_claude.hasKey())
        return Section::key;
    return Section::working;
}

void ClaudePanel::refresh()
{
    const ClaudeSettings &settings = m_claude.settings();
    m_switch->setChecked(settings.switches().enabled);
    m_sections->setCurrentIndex(int(section()));
    m_consentHost->setText(u"To whom: Anthropic, at "_s + QUrl(m_claude.host()).host()
                           + u", straight from this computer with your own API key. Nothing goes through Lorewick. "
                             u"Anthropic bills your key; the cost shows before each send."_s);

    setIfChanged(m_keyField, m_claude.keyDraft());
    m_saveKey->setEnabled(!Text::trimBlanks(m_claude.keyDraft()).isEmpty());
    const QString notice = m_claude.notice().value_or(QString());
    m_keyNotice->setText(notice);
    m_keyNotice->setVisible(!notice.isEmpty());

    m_ask->setEnabled(!m_claude.busy());
    const std::optional<ClaudePanelModel::Pending> &pending = m_claude.pending();
    m_rows->setVisible(!pending);
    m_confirmation->setVisible(pending.has_value());
    if (pending) {
        m_pendingTitle->clear();
        m_pendingTitle->append(pending->title);
        const CostEstimate estimate = pending->request.estimate();
        m_estimate->setText(u"Estimate: "_s + estimate.line());
        m_what->setText(pending->what());
        m_longPrompt->setVisible(estimate.longPrompt());
    }
    setIfChanged(m_pages, m_claude.range());
    setIfChanged(m_question, m_claude.question());
    m_model->setCurrentIndex(m_claude.choice() ? int(ClaudeModel::allCases().indexOf(*m_claude.choice())) + 1 : 0);
    m_streaming->setChecked(settings.streaming());
    m_sourceRow->setVisible(m_claude.source().has_value());
    if (m_claude.source())
        static_cast<ElidedLabel *>(m_sourceName)->setFull(QFileInfo(*m_claude.source()).fileName());
    m_earlierRow->setVisible(m_claude.earlier().has_value());
    if (m_claude.earlier())
        static_cast<ElidedLabel *>(m_earlierName)->setFull(QFileInfo(*m_claude.earlier()).fileName());
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());

    m_hint->setVisible(m_claude.turns().isEmpty() && !m_claude.busy());
    m_busyRow->setVisible(m_claude.busy());
    m_busyLabel->setText(m_claude.arriving().isEmpty() ? u"Waiting for the answer"_s : u"More is arriving"_s);
}

void ClaudePanel::turnsChanged()
{
    const QList<ClaudePanelModel::Turn> &turns = m_claude.turns();
    // Turns only ever grow: the views of earlier ones stay.
    while (m_turnViews.size() < turns.size()) {
        const ClaudePanelModel::Turn &turn = turns[m_turnViews.size()];
        auto *view = new TurnView(turn,
                                  [this, source = turn.source](const CitedSentence &sentence) { m_claude.open(sentence, source); },
                                  m_answers->widget());
        m_list->insertWidget(int(m_turnViews.size()) + 1, view);
        view->show(); // now, so that it is laid out below
        m_turnViews.append(view);
    }
    refresh();
    if (m_turnViews.isEmpty())
        return;
    // The new turn's top at the top of the list, laid out now rather than at the next event.
    QWidget *list = m_answers->widget();
    QCoreApplication::sendPostedEvents(list, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_answers, QEvent::LayoutRequest);
    m_answers->verticalScrollBar()->setValue(m_turnViews.last()->y() - m_list->contentsMargins().top());
}

void ClaudePanel::arrivingChanged()
{
    const QList<CitedSentence> &arriving = m_claude.arriving();
    if (arriving.size() < m_arrivingViews.size()) {
        qDeleteAll(m_arrivingViews);
        m_arrivingViews.clear();
    }
    while (m_arrivingViews.size() < arriving.size()) {
        auto *view = new SentenceView(arriving[m_arrivingViews.size()],
                                      [this](const CitedSentence &sentence) { m_claude.open(sentence, m_claude.askedSource()); },
                                      m_answers->widget());
        m_list->insertWidget(m_list->indexOf(m_busyRow), view);
        view->show();
        m_arrivingViews.append(view);
    }
    refresh();
}
