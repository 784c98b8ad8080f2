#include "PdfAnnotation.h"

#include "PageCore.h"
#include "PdfAnnotationAppearance.h"
#include "PdfDocument.h"
#include "PdfPage.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

using namespace PdfEngine;

namespace {

QList<double> numbers(const PdfObject &array)
{
    QList<double> out;
    for (int i = 0, n = array.count(); i < n; ++i)
        out.append(array.at(i).toNumber());
    return out;
}

QList<QPointF> points(const PdfObject &array)
{
    const QList<double> v = numbers(array);
    QList<QPointF> out;
    for (qsizetype i = 0; i + 1 < v.size(); i += 2)
        out.append(QPointF(v[i], v[i + 1]));
    return out;
}

QRectF rectangle(const PdfObject &array)
{
    const QList<double> v = numbers(array);
    if (v.size() != 4)
        return {};
    return QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3])).normalized();
}

std::optional<PdfColor> color(const PdfObject &array)
{
    const QList<double> v = numbers(array);
    auto c = [](double x) { return std::clamp(x, 0.0, 1.0); };
    // In steps of 1/65535 worked out in single precision, as QColor keeps the program's other
    // colours: the same numbers make the same colour (its name and code) either way.
    auto rgb = [](double r, double g, double b) {
        auto step = [](double x) { return double(float(std::lround(float(x) * 65535.0f)) / 65535.0f); };
        return PdfColor{step(r), step(g), step(b)};
    };
    switch (v.size()) {
    case 1: return rgb(c(v[0]), c(v[0]), c(v[0]));
    case 3: return rgb(c(v[0]), c(v[1]), c(v[2]));
    case 4: {
        const double white = 1 - c(v[3]);
        return rgb((1 - c(v[0])) * white, (1 - c(v[1])) * white, (1 - c(v[2])) * white);
    }
    default: return std::nullopt;
    }
}

PdfAnnotation readAnnotation(const PdfObject &entry)
{
    PdfAnnotation a;
    a.objectNumber = entry.objectNumber();
    a.dictionary = entry;
    a.subtype = entry.value("Subtype").name();
    a.rect = rectangle(entry.value("Rect"));
    a.color = color(entry.value("C"));
    a.contents = entry.value("Contents").text();
    a.author = entry.value("T").text();
    a.modified = entry.value("M").text();
    a.modificationDate = pdfDate(a.modified);
    a.name = entry.value("NM").text();
    a.inReplyTo = entry.value("IRT");
    a.inReplyToNumber = a.inReplyTo.objectNumber();
    a.popupNumber = entry.value("Popup").objectNumber();
    a.parentNumber = entry.value("Parent").objectNumber();
    a.quadPoints = points(entry.value("QuadPoints"));
    const PdfObject ink = entry.value("InkList");
    for (int i = 0, n = ink.count(); i < n; ++i)
        a.inkList.append(points(ink.at(i)));
    const QList<double> l = numbers(entry.value("L"));
    if (l.size() == 4)
        a.line = QLineF(l[0], l[1], l[2], l[3]);
    a.flags = int(entry.value("F").toInteger());
    const QList<double> border = numbers(entry.value("Border"));
    if (border.size() >= 3)
        a.borderWidth = border[2];
    const PdfObject bs = entry.value("BS");
    if (bs.isDictionary()) {
        const PdfObject w = bs.value("W");
        if (w.isNumber())
            a.borderWidth = w.toNumber();
        a.borderStyle = bs.value("S").name();
    }
    a.iconName = entry.value("Name").name();
    const PdfObject endings = entry.value("LE");
    for (int i = 0, n = endings.count(); i < n; ++i)
        a.lineEndings.append(endings.at(i).name());
    a.replyType = entry.value("RT").name();
    const PdfObject rc = entry.value("RC");
    if (rc.kind() == PdfObject::Kind::string)
        a.richText = rc.text();
    Lock lock(*entry.document());
    a.displayed = !entry.document()->undisplayed.count(a.objectNumber);
    return a;
}

QList<PdfObject> annotEntries(const PdfObject &page)
{
    QList<PdfObject> out;
    const PdfObject annots = page.value("Annots");
    for (int i = 0, n = annots.count(); i < n; ++i) {
        PdfObject entry = annots.at(i);
        if (entry.isDictionary())
            out.append(entry);
    }
    return out;
}

} // namespace

std::optional<QDateTime> pdfDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:D:)?(\\d{4})(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?(?:([Zz])|([+-])(\\d{2})'?(?:(\\d{2})'?)?)?"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    auto part = [&](int i, int otherwise) { return m.captured(i).isEmpty() ? otherwise : m.captured(i).toInt(); };
    const QDate date(part(1, 0), part(2, 1), part(3, 1));
    const QTime time(part(4, 0), part(5, 0), part(6, 0));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (!m.captured(8).isEmpty())
        offset = (m.captured(8) == QLatin1String("-") ? -1 : 1) * (part(9, 0) * 3600 + part(10, 0) * 60);
    return QDateTime(date, time, QTimeZone(offset));
}

QList<PdfAnnotation> PdfPage::annotations() const
{
    QList<PdfAnnotation> out;
    for (const PdfObject &entry : annotEntries(dictionary()))
        out.append(readAnnotation(entry));
    return out;
}

PdfDocument PdfAnnotationObject::document() const { return PdfDocument(m_core); }

PdfObject PdfAnnotationObject::dictionary() const
{
    Lock lock(*m_core);
    pdf_obj *ref = nullptr;
    guarded({PdfFailure::Kind::badContent, m_number, m_core->path},
            [&](fz_context *ctx) { ref = newReference(ctx, m_core->doc.get(), m_number); });
    return PdfObject(m_core, ref);
}

PdfAnnotation PdfAnnotationObject::read() const { return readAnnotation(dictionary()); }

void PdfEngine::drawWholeQuadrilaterals(DocumentCore &core, const PdfObject &page)
{
    for (const PdfObject &entry : annotEntries(page)) {
        const QByteArray subtype = entry.value("Subtype").name();
        if (subtype != "Highlight" && subtype != "Underline" && subtype != "StrikeOut")
            continue;
        if (entry.value("QuadPoints").count() % 8 == 0 || entry.contains("AP") || !entry.objectNumber())
            continue;
        putAppearance(core, entry.objectNumber(), readAnnotation(entry));
    }
}

QList<PdfWidget> PdfPage::widgets() const
{
    QList<PdfWidget> out;
    for (const PdfObject &entry : annotEntries(dictionary())) {
        if (entry.value("Subtype").name() != "Widget")
            continue;
        PdfWidget w;
        w.objectNumber = entry.objectNumber();
        w.rect = rectangle(entry.value("Rect"));
        const QByteArray state = entry.value("AS").name();
        Lock lock(*entry.document());
        char *name = nullptr;
        const char *value = nullptr;
        int type = PDF_WIDGET_TYPE_UNKNOWN;
        try {
            guarded({PdfFailure::Kind::badContent, w.objectNumber, {}}, [&](fz_context *ctx) {
                pdf_obj *field = pdf_resolve_indirect(ctx, entry.handle());
                type = pdf_field_type(ctx, field);
                name = pdf_field_name(ctx, field);
                value = pdf_field_value(ctx, field);
            });
        } catch (const PdfFailure &) {
        }
        w.fieldName = QString::fromUtf8(name ? name : "");
        w.value = QString::fromUtf8(value ? value : "");
        fz_free(context(), name);
        switch (type) {
        case PDF_WIDGET_TYPE_BUTTON: w.type = PdfWidget::Type::pushButton; break;
        case PDF_WIDGET_TYPE_CHECKBOX: w.type = PdfWidget::Type::checkBox; break;
        case PDF_WIDGET_TYPE_RADIOBUTTON: w.type = PdfWidget::Type::radioButton; break;
        case PDF_WIDGET_TYPE_TEXT: w.type = PdfWidget::Type::text; break;
        case PDF_WIDGET_TYPE_COMBOBOX: w.type = PdfWidget::Type::comboBox; break;
        case PDF_WIDGET_TYPE_LISTBOX: w.type = PdfWidget::Type::listBox; break;
        case PDF_WIDGET_TYPE_SIGNATURE: w.type = PdfWidget::Type::signature; break;
        default: w.type = PdfWidget::Type::unknown; break;
        }
        w.on = (w.type == PdfWidget::Type::checkBox || w.type == PdfWidget::Type::radioButton) && !state.isEmpty() && state != "Off";
        out.append(w);
    }
    return out;
}
