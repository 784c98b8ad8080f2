#include "AnnotatingPDFView.h"

void AnnotatingPDFView::watchTyping()
{
    if (m_watchingTyping)
        return;
    m_watchingTyping = true;
    // Every change the user makes to a field reaches the document, typed or chosen.
    connect(this, &PdfView::formFieldChanged, this, [this] {
        if (onFormChange)
            onFormChange();
    });
}
