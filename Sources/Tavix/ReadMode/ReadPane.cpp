#include "ReadPane.h"

#include "BookSession.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString preparingShort = QStringLiteral("Preparing text recognition, which takes longer after an update");
const QString preparingLong =
    QStringLiteral("Preparing text recognition. The first scanned page after an update takes longer.");

QProgressBar *spinner(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(80);
    return bar;
}

} // namespace

ReadPane::Look ReadPane::look(const BookSession &session)
{
    const BookSession::Status &status = session.status();
    using Kind = BookSession::Status::Kind;
    Look look;
    look.book = status.kind == Kind::ready || session.previewShown();
    switch (status.kind) {
    case Kind::building:
        if (session.previewShown()) {
            look.layer = Layer::progress;
            QString text = u"Reading the rest of the book"_qs;
            if (!session.reading().isEmpty())
                text += u", "_qs + session.reading().toLower();
            look.texts = {session.preparing() ? preparingShort : text};
        } else {
            look.layer = Layer::building;
            look.texts = {QStringLiteral("Rebuilding the text as a book…")};
            if (!session.reading().isEmpty())
                look.texts.append(session.reading());
            if (session.preparing())
                look.texts.append(preparingLong);
        }
        break;
    case Kind::failed:
        look.layer = Layer::failure;
        look.texts = {status.message};
        break;
    case Kind::ready:
        if (!session.exporting().isEmpty()) {
            look.layer = Layer::exporting;
            look.texts = {session.exporting()};
        } else if (!session.notice().isEmpty()) {
            look.layer = Layer::notice;
            look.texts = {session.notice()};
        }
        break;
    }
    return look;
}

ReadPane::ReadPane(BookSession &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_book(session.webView()), m_capsule(new QWidget(this)),
      m_capsuleSpinner(spinner(m_capsule)), m_capsuleIcon(new QLabel(m_capsule)), m_capsuleText(new QLabel(m_capsule)),
      m_button(new QPushButton(m_capsule)), m_column(new QWidget(this)), m_failure(new QLabel(this))
{
    auto *stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_book, 0, 0);

    // The capsule at the top, centred.
    m_capsule->setObjectName(QStringLiteral("capsule"));
    m_capsule->setAttribute(Qt::WA_StyledBackground);
    m_capsule->setStyleSheet(u"#capsule { background-color: palette(window); border-radius: 14px; }"_qs);
    auto *row = new QHBoxLayout(m_capsule);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_capsuleIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_button->setFlat(true);
    row->addWidget(m_capsuleSpinner);
    row->addWidget(m_capsuleIcon);
    row->addWidget(m_capsuleText, 1);
    row->addWidget(m_button);
    stack->addWidget(m_capsule, 0, 0, Qt::AlignHCenter | Qt::AlignTop);

    // The building column in the centre.
    auto *column = new QVBoxLayout(m_column);
    column->setSpacing(12);
    column->addWidget(spinner(m_column), 0, Qt::AlignHCenter);
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(m_column);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
        m_columnTexts.append(label);
    }
    // Across the pane, so the texts wrap at its width rather than at their own shortest.
    column->setContentsMargins(24, 0, 24, 0);
    stack->addWidget(m_column, 0, 0, Qt::AlignVCenter);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(24, 0, 24, 0);
    stack->addWidget(m_failure, 0, 0, Qt::AlignVCenter);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_session)
            return;
        if (m_shown.layer == Layer::notice)
            m_session->setNotice(QString());
        else if (m_shown.layer == Layer::exporting && m_session->exportTask)
            m_session->exportTask();
    });
    for (auto change : {&BookSession::statusChanged, &BookSession::previewShownChanged, &BookSession::readingChanged,
                        &BookSession::preparingChanged, &BookSession::noticeChanged, &BookSession::exportingChanged})
        connect(&session, change, this, &ReadPane::refresh);
    refresh();
}

BookSession *ReadPane::session() const { return m_session; }

ReadPane::~ReadPane()
{
    if (m_book) {
        m_book->hide();
        m_book->setParent(nullptr);
    }
}

void ReadPane::refresh()
{
    if (!m_session)
        return;
    m_shown = look(*m_session);
    // Shown or hidden, never faded: the web view does not draw under an opacity effect.
    m_book->setVisible(m_shown.book);
    const bool capsule =
        m_shown.layer == Layer::progress || m_shown.layer == Layer::exporting || m_shown.layer == Layer::notice;
    m_capsule->setVisible(capsule);
    if (capsule) {
        m_capsuleSpinner->setVisible(m_shown.layer != Layer::notice);
        m_capsuleIcon->setVisible(m_shown.layer == Layer::notice);
        // Only a notice wraps; the progress lines stay on one.
        m_capsuleText->setWordWrap(m_shown.layer == Layer::notice);
        m_capsuleText->setText(m_shown.texts.value(0));
        m_button->setVisible(m_shown.layer != Layer::progress);
        m_button->setText(m_shown.layer == Layer::notice ? u"Dismiss"_qs : u"Cancel"_qs);
    }
    m_column->setVisible(m_shown.layer == Layer::building);
    for (int i = 0; i < m_columnTexts.size(); ++i) {
        m_columnTexts[i]->setText(m_shown.texts.value(i));
        m_columnTexts[i]->setVisible(m_shown.layer == Layer::building && i < m_shown.texts.size());
    }
    m_failure->setVisible(m_shown.layer == Layer::failure);
    m_failure->setText(m_shown.layer == Layer::failure ? m_shown.texts.value(0) : QString());
    m_capsule->raise();
    m_column->raise();
    m_failure->raise();
}
