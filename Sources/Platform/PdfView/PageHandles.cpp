#include "PageHandles.h"

#include "TileRenderer.h"

#include <QThreadPool>

#include <vector>

PdfPage PageHandles::get(int index)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_pages.constFind(index); it != m_pages.cend())
            return *it;
    }
    PdfPage page = m_document.page(index);
    std::lock_guard lock(m_mutex);
    return *m_pages.insert(index, page);
}

void PageHandles::keepOnly(const QSet<int> &keep, int slack)
{
    auto dropped = std::make_shared<std::vector<PdfPage>>();
    {
        std::lock_guard lock(m_mutex);
        if (m_pages.size() <= keep.size() + slack)
            return;
        for (auto it = m_pages.begin(); it != m_pages.end();) {
            if (keep.contains(it.key())) {
                ++it;
            } else {
                dropped->push_back(*it);
                it = m_pages.erase(it);
            }
        }
    }
    TileRenderer::pool()->start([dropped]() mutable { dropped.reset(); });
}
