#pragma once
// The reader's look choices. Raw values are their stored form; display names fill the menus;
// allCases<E>() lists the cases in menu order.

#include <QList>
#include <QString>
#include <optional>

enum class ReaderTheme { light, dark, parchment, contrast, night, custom };
enum class ReaderLeading { tight, normal, loose, double_ };
enum class ReaderMeasure { narrow, medium, wide, full };
enum class ReaderTracking { normal, wide, wider };
enum class ReaderFont { serif, sans, rounded, charter, georgia, mono };

template <typename Option> QList<Option> allCases();
template <> QList<ReaderTheme> allCases<ReaderTheme>();
template <> QList<ReaderLeading> allCases<ReaderLeading>();
template <> QList<ReaderMeasure> allCases<ReaderMeasure>();
template <> QList<ReaderTracking> allCases<ReaderTracking>();
template <> QList<ReaderFont> allCases<ReaderFont>();

QString rawValue(ReaderTheme);
QString rawValue(ReaderLeading);
QString rawValue(ReaderMeasure);
QString rawValue(ReaderTracking);
QString rawValue(ReaderFont);

// The identifier equals the raw value.
template <typename Option> QString id(Option option) { return rawValue(option); }

QString name(ReaderTheme);
QString name(ReaderLeading);
QString name(ReaderMeasure);
QString name(ReaderTracking);
QString name(ReaderFont);

// Exact, case-sensitive; nothing for any other string.
template <typename Option> std::optional<Option> fromRawValue(const QString &raw)
{
    for (Option option : allCases<Option>())
        if (rawValue(option) == raw)
            return option;
    return std::nullopt;
}

QString css(ReaderLeading);   // line height
QString css(ReaderMeasure);   // column width
QString css(ReaderFont);      // font-family list, single quotes only
QString letter(ReaderTracking);
QString word(ReaderTracking);
