#pragma once
// The pictures of one window's pages for the sidebar and the overview: drawn one at a time on a
// low-priority thread of the window's own, always in the theme the pages are drawn in, and kept
// in memory up to a count and a byte budget. GUI thread, except the drawing function.

#include <TavixViewer/PageTheme.h>

#include <Pdf/PdfPage.h>

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ThumbnailStore : public QObject {
    Q_OBJECT
public:
    // Draws `page` `width` points wide at `scale` pixels per point; on the drawing thread.
    using Draw = std::function<std::optional<QImage>(const PdfPage &page, double width, double scale)>;
    using Answer = std::function<void(const std::optional<QImage> &picture)>;
    using Cancel = std::shared_ptr<std::atomic_bool>;

    // 600 letter pages at the largest overview size would take about 0.8 GB: the bytes are capped too.
    static constexpr int countLimit = 600;
    static constexpr qint64 byteLimit = qint64(192) << 20;

    explicit ThumbnailStore(Draw draw, QObject *parent = nullptr);
    ~ThumbnailStore() override;

    // "3-sepia-128-true": page index, theme, whole points of width, and the photographs switch now.
    static QString key(int index, PageTheme theme, double width);

    // A stored picture is answered at once; else the page is drawn and answered on a later turn,
    // with nothing when the request was cancelled or the theme or photographs switch changed.
    // Set the returned flag to cancel.
    Cancel image(const PdfPage &page, int index, PageTheme theme, double width, Answer answer);
    // Drops every stored picture (pages changed how they look).
    void emptyCache();

    // Pictures stored since the store was made.
    int drawn() const { return m_drawn; }
    int count() const;
    qint64 bytes() const;

private:
    struct Members;
    std::unique_ptr<Members> d;
    int m_drawn = 0;
};
