#include "FailureText.h"

#include "PDFBytesFailure.h"
#include "PageTreePlan.h"
#include "TextLayerRecognition.h"

namespace FailureText {

namespace {

// A text value as a string literal: quotes and backslashes escaped, line ends spelled out.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString withValue(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1Char('(') + value + QLatin1Char(')');
}

QString page(const char *name, int page)
{
    return withValue(name, QStringLiteral("page: ") + QString::number(page));
}

} // namespace

QString of(const PDFBytes::Failure &failure)
{
    using Kind = PDFBytes::Failure::Kind;
    switch (failure.kind) {
    case Kind::BadObject: return withValue("badObject", QString::number(failure.number));
    case Kind::BadSyntax: return withValue("badSyntax", QString::number(failure.number));
    case Kind::Missing: return withValue("missing", quoted(failure.key));
    case Kind::NoStartXref: return QStringLiteral("noStartXref");
    case Kind::NotClassicXref: return QStringLiteral("notClassicXref");
    case Kind::Encrypted: return QStringLiteral("encrypted");
    case Kind::HasEarlierUpdate: return QStringLiteral("hasEarlierUpdate");
    }
    return {};
}

QString of(const PageTree::Failure &failure)
{
    using Kind = PageTree::Failure::Kind;
    switch (failure.kind) {
    case Kind::NoSuchPage: return withValue("noSuchPage", QString::number(failure.index));
    case Kind::PageUsedTwice: return withValue("pageUsedTwice", QString::number(failure.index));
    case Kind::PageChanged: return withValue("pageChanged", QString::number(failure.index));
    case Kind::NoPagesLeft: return QStringLiteral("noPagesLeft");
    case Kind::BadSize: return QStringLiteral("badSize");
    case Kind::WrongPageCount: return QStringLiteral("wrongPageCount");
    case Kind::OutlineChanged: return QStringLiteral("outlineChanged");
    }
    return {};
}

QString of(const TextLayer::Failure &failure)
{
    using Kind = TextLayer::Failure::Kind;
    switch (failure.kind) {
    case Kind::annotationsChanged: return page("annotationsChanged", failure.page);
    case Kind::noText: return page("noText", failure.page);
    case Kind::overlayShape: return withValue("overlayShape", quoted(failure.shape));
    case Kind::unreadable: return QStringLiteral("unreadable");
    case Kind::pageCountChanged: return QStringLiteral("pageCountChanged");
    case Kind::notAPrefix: return QStringLiteral("notAPrefix");
    case Kind::stalled: return QStringLiteral("stalled");
    }
    return {};
}

} // namespace FailureText
