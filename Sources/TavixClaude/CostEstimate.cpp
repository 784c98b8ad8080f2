#include <TavixClaude/CostEstimate.h>

#include <Foundation/Numbers.h>

#include <QLocale>

#include <cmath>

double CostEstimate::inputCost() const
{
    return double(inputTokens) * model.rates(inputTokens).input / 1'000'000;
}

double CostEstimate::ceiling() const { return model.cost(inputTokens, maxOutputTokens); }

bool CostEstimate::longPrompt() const
{
    const std::optional<qint64> threshold = model.longPromptThreshold();
    return threshold && inputTokens > *threshold;
}

QString CostEstimate::line() const
{
    const QLocale grouping(QLocale::English, QLocale::UnitedStates); // one per call: safe on any thread
    return QStringLiteral("about ") + grouping.toString(inputTokens) + QStringLiteral(" tokens in, up to ")
        + dollars(ceiling()) + QStringLiteral(" with ") + model.name();
}

qint64 CostEstimate::tokens(QStringView text)
{
    return qint64(std::ceil(double(text.toUtf8().size()) / bytesPerToken));
}

QString CostEstimate::dollars(double amount)
{
    if (amount <= 0)
        return QStringLiteral("$0");
    if (amount >= 0.10)
        return Numbers::format("$%.2f", amount);
    // A running value times ten, not pow: 1e-6 * 1e5 falls just short of 0.1, five steps of *10 do not.
    int decimals = 2;
    double scaled = amount;
    while (scaled < 0.10 && decimals < 8) {
        ++decimals;
        scaled *= 10;
    }
    return Numbers::format("$%.*f", decimals, amount);
}
