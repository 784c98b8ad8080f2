#pragma once
// The Page-mode choices every window shares: how pages are laid out, the page theme and whether
// photographs keep their colours, kept in the user defaults and applied to a page view.

#include "PageTheme.h"

#include <PdfView/PdfViewLayout.h>

#include <QList>
#include <QString>

#include <optional>

class Defaults;
class PdfView;

class PageLayout {
public:
    // In menu order; raw values "continuous", "horizontal", "twoPageContinuous", "single", "twoPage".
    enum Case { continuous, horizontal, twoPageContinuous, single, twoPage };

    constexpr PageLayout(Case value = continuous) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static QList<PageLayout> allCases();
    // Exact and case-sensitive; nothing for any other string (display names included).
    static std::optional<PageLayout> fromRawValue(const QString &raw);
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString name() const;

    PdfDisplayMode displayMode() const;
    PdfDisplayDirection direction() const;
    bool displaysAsBook() const;

private:
    Case m_case;
};

struct ViewerSettings {
    static constexpr char layoutKey[] = "viewer.layout";
    static constexpr char themeKey[] = "viewer.pageTheme";
    static constexpr char keepPhotosKey[] = "viewer.keepPhotos";

    PageLayout layout = PageLayout::continuous;
    PageTheme theme = PageTheme::auto_;
    bool keepPhotos = true;

    // What is missing or not of its type reads as (continuous, auto, true).
    static ViewerSettings load(const Defaults &defaults);
    // Writes all three keys, always; whether to save is the caller's choice.
    void save(Defaults &defaults) const;
    // The view's display mode, book flag and direction from the layout, and the drawn theme's
    // backdrop behind the pages (the window colour for a theme without one).
    void apply(PdfView &view, PageTheme drawn) const;

    bool operator==(const ViewerSettings &other) const
    {
        return layout == other.layout && theme == other.theme && keepPhotos == other.keepPhotos;
    }
};
