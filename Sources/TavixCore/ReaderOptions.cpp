#include <TavixCore/ReaderOptions.h>

namespace {

// One row per case, in case order.
struct Row {
    const char *raw;
    const char *name;
    const char *css = "";
    const char *extra = "";
};

const Row themes[] = {{"light", "Light"},         {"dark", "Dark"},        {"parchment", "Parchment"},
                      {"contrast", "High contrast"}, {"night", "Warm night"}, {"custom", "Custom"}};
const Row leadings[] = {{"tight", "Tight", "1.4"}, {"normal", "Normal", "1.6"}, {"loose", "Loose", "1.85"},
                        {"double", "Extra Loose", "2.1"}};
const Row measures[] = {{"narrow", "Narrow", "28em"}, {"medium", "Medium", "34em"}, {"wide", "Wide", "42em"},
                        {"full", "Window Width", "none"}};
const Row trackings[] = {{"normal", "Normal", "0em", "0em"}, {"wide", "Wide", "0.05em", "0.08em"},
                         {"wider", "Widest", "0.12em", "0.16em"}};
const Row fonts[] = {
    {"serif", "New York", "ui-serif, 'New York', Georgia, serif"},
    {"sans", "San Francisco", "ui-sans-serif, -apple-system, 'Helvetica Neue', sans-serif"},
    {"rounded", "SF Rounded", "ui-rounded, 'SF Pro Rounded', -apple-system, sans-serif"},
    {"charter", "Charter", "Charter, 'Bitstream Charter', Georgia, serif"},
    {"georgia", "Georgia", "Georgia, serif"},
    {"mono", "SF Mono", "ui-monospace, 'SF Mono', Menlo, monospace"},
};

template <typename Option, std::size_t N> QList<Option> cases(const Row (&)[N])
{
    QList<Option> out;
    for (std::size_t i = 0; i < N; ++i)
        out.append(Option(i));
    return out;
}

const Row &row(ReaderTheme o) { return themes[int(o)]; }
const Row &row(ReaderLeading o) { return leadings[int(o)]; }
const Row &row(ReaderMeasure o) { return measures[int(o)]; }
const Row &row(ReaderTracking o) { return trackings[int(o)]; }
const Row &row(ReaderFont o) { return fonts[int(o)]; }

QString text(const char *s) { return QString::fromUtf8(s); }

} // namespace

template <> QList<ReaderTheme> allCases<ReaderTheme>() { return cases<ReaderTheme>(themes); }
template <> QList<ReaderLeading> allCases<ReaderLeading>() { return cases<ReaderLeading>(leadings); }
template <> QList<ReaderMeasure> allCases<ReaderMeasure>() { return cases<ReaderMeasure>(measures); }
template <> QList<ReaderTracking> allCases<ReaderTracking>() { return cases<ReaderTracking>(trackings); }
template <> QList<ReaderFont> allCases<ReaderFont>() { return cases<ReaderFont>(fonts); }

QString rawValue(ReaderTheme o) { return text(row(o).raw); }
QString rawValue(ReaderLeading o) { return text(row(o).raw); }
QString rawValue(ReaderMeasure o) { return text(row(o).raw); }
QString rawValue(ReaderTracking o) { return text(row(o).raw); }
QString rawValue(ReaderFont o) { return text(row(o).raw); }

QString name(ReaderTheme o) { return text(row(o).name); }
QString name(ReaderLeading o) { return text(row(o).name); }
QString name(ReaderMeasure o) { return text(row(o).name); }
QString name(ReaderTracking o) { return text(row(o).name); }
QString name(ReaderFont o) { return text(row(o).name); }

QString css(ReaderLeading o) { return text(row(o).css); }
QString css(ReaderMeasure o) { return text(row(o).css); }
QString css(ReaderFont o) { return text(row(o).css); }
QString letter(ReaderTracking o) { return text(row(o).css); }
QString word(ReaderTracking o) { return text(row(o).extra); }
