#include "PdfTextAccents.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The combining mark an accent glyph stands for; 0 for any other character.
char32_t combiningMark(char32_t c)
{
    if (c >= 0x300 && c <= 0x36F)
        return c;
    switch (c) {
    case U'`': return 0x300;
    case U'^': case 0x2C6: return 0x302;
    case U'~': case 0x2DC: return 0x303;
    case 0xAF: case 0x2C9: return 0x304;
    case 0x2D8: return 0x306;
    case 0x2D9: return 0x307;
    case 0xA8: return 0x308;
    case 0x2DA: return 0x30A;
    case 0xB4: return 0x301;
    case 0x2DD: return 0x30B;
    case 0x2C7: return 0x30C;
    case 0xB8: return 0x327;
    case 0x2DB: return 0x328;
    default: return 0;
    }
}

bool isSpace(char32_t c) { return c == U' ' || c == 0xA0; }

double middle(const PdfGlyph &g) { return (g.from + g.to) / 2; }

// Whether the accent's middle lies over the letter.
bool over(const PdfGlyph &accent, const PdfGlyph &letter)
{
    const double m = middle(accent);
    return m >= std::min(letter.from, letter.to) && m <= std::max(letter.from, letter.to);
}

// The letter with the mark, composed when Unicode has one character for both; 0 when it has not.
char32_t composed(char32_t letter, char32_t mark)
{
    // TeX sets an accent over an i or a j on the dotless letter.
    if (QChar::combiningClass(mark) == 230 && (letter == 0x131 || letter == 0x237))
        letter = letter == 0x131 ? U'i' : U'j';
    const char32_t pair[] = {letter, mark};
    const QList<uint> nfc = QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C).toUcs4();
    return nfc.size() == 1 ? char32_t(nfc[0]) : 0;
}

} // namespace

void composeAccents(std::vector<PdfGlyph> &line)
{
    const int n = int(line.size());
    if (std::none_of(line.begin(), line.end(), [](const PdfGlyph &g) { return combiningMark(g.c) != 0; }))
        return;

    std::vector<bool> dropped(size_t(n), false);
    std::vector<std::pair<int, char32_t>> kept; // marks without a composed form: (letter, mark)
    auto isLetter = [&](int i) {
        return i >= 0 && i < n && !dropped[size_t(i)] && QChar::isLetter(line[size_t(i)].c)
            && combiningMark(line[size_t(i)].c) == 0;
    };
    // The letter next to the accent on one side, past at most one space.
    auto neighbour = [&](int k, int step) {
        int i = k + step;
        if (i >= 0 && i < n && isSpace(line[size_t(i)].c))
            i += step;
        return isLetter(i) ? i : -1;
    };

    for (int k = 0; k < n; ++k) {
        const PdfGlyph &accent = line[size_t(k)];
        const char32_t mark = combiningMark(accent.c);
        if (!mark)
            continue;
        int letter = -1;
        for (int candidate : {neighbour(k, 1), neighbour(k, -1)}) {
            if (candidate < 0 || !over(accent, line[size_t(candidate)]))
                continue;
            if (letter < 0 || std::abs(middle(line[size_t(candidate)]) - middle(accent))
                                  < std::abs(middle(line[size_t(letter)]) - middle(accent)))
                letter = candidate;
        }
        if (letter < 0)
            continue;
        PdfGlyph &base = line[size_t(letter)];
        if (const char32_t c = composed(base.c, mark))
            base.c = c;
        else
            kept.push_back({letter, mark});
        dropped[size_t(k)] = true;
        // A space beside the accent that lies over the letter only filled the gap the accent left.
        for (int j : {k - 1, k + 1}) {
            if (j >= 0 && j < n && isSpace(line[size_t(j)].c)) {
                const double m = middle(line[size_t(j)]);
                if (m > std::min(base.from, base.to) && m < std::max(base.from, base.to))
                    dropped[size_t(j)] = true;
            }
        }
    }

    std::vector<PdfGlyph> out;
    out.reserve(line.size());
    for (int i = 0; i < n; ++i) {
        if (dropped[size_t(i)])
            continue;
        out.push_back(line[size_t(i)]);
        for (const auto &[letter, mark] : kept) {
            if (letter == i) {
                PdfGlyph g = line[size_t(i)];
                g.c = mark;
                out.push_back(g);
            }
        }
    }
    line = std::move(out);
}
