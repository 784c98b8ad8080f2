#include "ViewerSettings.h"

#include "RawValues.h"

#include <Foundation/Defaults.h>
#include <PdfView/PdfView.h>

#include <QPalette>

#include <array>

namespace {

struct Row {
    const char16_t *raw;
    const char16_t *name;
    PdfDisplayMode mode;
    PdfDisplayDirection direction;
    bool book;
};

// In the order of PageLayout::Case.
const std::array<Row, 5> table{{
    {u"continuous", u"Continuous", PdfDisplayMode::singlePageContinuous, PdfDisplayDirection::vertical, false},
    {u"horizontal", u"Horizontal Scroll", PdfDisplayMode::singlePageContinuous, PdfDisplayDirection::horizontal, false},
    {u"twoPageContinuous", u"Two Pages, Continuous", PdfDisplayMode::twoUpContinuous, PdfDisplayDirection::vertical, true},
    {u"single", u"Single Page", PdfDisplayMode::singlePage, PdfDisplayDirection::vertical, false},
    {u"twoPage", u"Two Pages", PdfDisplayMode::twoUp, PdfDisplayDirection::vertical, true},
}};

} // namespace

QList<PageLayout> PageLayout::allCases() { return {continuous, horizontal, twoPageContinuous, single, twoPage}; }

std::optional<PageLayout> PageLayout::fromRawValue(const QString &raw) { return caseWithRawValue<PageLayout>(raw); }

QString PageLayout::rawValue() const { return QString::fromUtf16(table[m_case].raw); }
QString PageLayout::name() const { return QString::fromUtf16(table[m_case].name); }
PdfDisplayMode PageLayout::displayMode() const { return table[m_case].mode; }
PdfDisplayDirection PageLayout::direction() const { return table[m_case].direction; }
bool PageLayout::displaysAsBook() const { return table[m_case].book; }

ViewerSettings ViewerSettings::load(const Defaults &defaults)
{
    ViewerSettings settings;
    if (const auto raw = defaults.string(QLatin1String(layoutKey)))
        settings.layout = PageLayout::fromRawValue(*raw).value_or(PageLayout::continuous);
    if (const auto raw = defaults.string(QLatin1String(themeKey)))
        settings.theme = PageTheme::fromRawValue(*raw).value_or(PageTheme::auto_);
    settings.keepPhotos = defaults.boolean(QLatin1String(keepPhotosKey)).value_or(true);
    return settings;
}

void ViewerSettings::save(Defaults &defaults) const
{
    defaults.set(QLatin1String(layoutKey), layout.rawValue());
    defaults.set(QLatin1String(themeKey), theme.rawValue());
    defaults.set(QLatin1String(keepPhotosKey), keepPhotos);
}

void ViewerSettings::apply(PdfView &view, PageTheme drawn) const
{
    view.setDisplayMode(layout.displayMode());
    view.setDisplaysAsBook(layout.displaysAsBook());
    view.setDisplayDirection(layout.direction());
    view.setBackdrop(drawn.backdrop().value_or(view.palette().color(QPalette::Window)));
}
