#include "ProgressSheet.h"

#include "TextRecognition.h"

#include <TavixPDF/OCRWarmup.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long a first page read runs before the line says the engine is still being prepared.
double preparingAfter()
{
    return QCoreApplication::arguments().contains(QStringLiteral("--ocr-stall-check")) ? 0.5 : 3;
}

} // namespace

ProgressSheet::ProgressSheet(int total, QWidget *window)
    : QDialog(window), m_label(new QLabel(this)), m_bar(new QProgressBar(this)), m_timer(new QTimer(this)), m_total(total)
{
    setFixedSize(360, 110);
    setWindowModality(Qt::WindowModal);
    m_bar->setRange(0, total);
    m_bar->setValue(0);
    m_bar->setFixedWidth(320);
    auto *button = new QPushButton(QStringLiteral("Cancel"), this);
    // Escape reaches reject(), which cancels; there is no other way out.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &ProgressSheet::cancel);
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(10);
    stack->setContentsMargins(20, 18, 20, 16);
    stack->addWidget(m_label, 0, Qt::AlignLeading);
    stack->addWidget(m_bar, 0, Qt::AlignLeading);
    stack->addWidget(button, 0, Qt::AlignLeading);
    refresh();
    // Keeps the line moving while a page is read (the warm-up notice comes with time, not pages).
    connect(m_timer, &QTimer::timeout, this, &ProgressSheet::refresh);
    m_timer->start(250);
}

void ProgressSheet::setDone(int done)
{
    m_done = done;
    m_bar->setValue(done);
    refresh();
}

void ProgressSheet::refresh()
{
    if (m_stopping)
        return;
    QString text;
    if (m_done < m_total) {
        text = (OCRWarmup::preparingNow(preparingAfter()) ? QStringLiteral("Preparing text recognition")
                                                          : QStringLiteral("Recognizing text"))
               + QStringLiteral(": page ") + QString::number(m_done + 1) + QStringLiteral(" of ") + QString::number(m_total);
    } else {
        text = QStringLiteral("Writing the text…");
    }
    if (text.startsWith(QLatin1String("Preparing")))
        TextRecognition::sheetSaidPreparing = true;
    if (m_label->text() != text)
        m_label->setText(text);
}

void ProgressSheet::cancel()
{
    flag->cancel();
    m_stopping = true;
    m_label->setText(QStringLiteral("Stopping…"));
}

QString ProgressSheet::line() const { return m_label->text(); }
