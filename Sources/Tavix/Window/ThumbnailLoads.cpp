#include "ThumbnailLoads.h"

#include "Document/DocumentModel.h"

#include <Pdf/PdfFailure.h>

ThumbnailLoads::ThumbnailLoads(DocumentModel &model, double width, std::function<void(int)> arrived)
    : m_model(model), m_width(width), m_arrived(std::move(arrived))
{
}

ThumbnailLoads::~ThumbnailLoads()
{
    for (const Loaded &loaded : std::as_const(m_loaded))
        if (loaded.cancel)
            *loaded.cancel = true;
}

const ThumbnailLoads::Loaded *ThumbnailLoads::loaded(int index) const
{
    const auto it = m_loaded.find(index);
    return it == m_loaded.end() ? nullptr : &*it;
}

void ThumbnailLoads::load(int index)
{
    const ThumbnailCell::Version version{m_model.drawn(), m_model.pagesEdited()};
    Loaded &loaded = m_loaded[index];
    if (loaded.version == version)
        return;
    loaded.version = version;
    if (loaded.cancel)
        *loaded.cancel = true;
    if (index < 0 || index >= m_model.pdf.pageCount())
        return;
    std::optional<PdfPage> page;
    try {
        page = m_model.pdf.page(index);
    } catch (const PdfFailure &) {
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    loaded.pending = true;
    loaded.cancel = m_model.thumbnails().image(*page, index, version.theme, m_width,
                                               [this, alive, index, version](const std::optional<QImage> &picture) {
                                                   if (alive.expired())
                                                       return;
                                                   Loaded &cell = m_loaded[index];
                                                   cell.pending = false;
                                                   if (!picture)
                                                       return;
                                                   cell.image = picture;
                                                   cell.shownTheme = version.theme;
                                                   m_arrived(index);
                                               });
}

void ThumbnailLoads::cancelUnseen(const std::function<bool(int)> &seen)
{
    for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it) {
        if (!it->pending || seen(it.key()))
            continue;
        *it->cancel = true;
        it->pending = false;
        it->version.reset();
    }
}

void ThumbnailLoads::setWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    for (Loaded &loaded : m_loaded) {
        if (loaded.cancel)
            *loaded.cancel = true;
        loaded.pending = false;
        loaded.version.reset();
    }
}
