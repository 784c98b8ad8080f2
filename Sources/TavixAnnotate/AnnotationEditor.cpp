#include "AnnotationEditor.h"

#include "Annotations.h"

#include <App/UndoManager.h>
#include <Foundation/Clock.h>
#include <Foundation/Text.h>
#include <Pdf/PdfPage.h>

#include <QtGlobal>

#include <cmath>
#include <pwd.h>
#include <unistd.h>
#include <unordered_set>

namespace {

const QString editComment = QStringLiteral("Edit Comment");

QString shortUserName()
{
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

const std::map<AnnotationKind, QColor> &AnnotationEditor::defaultColors()
{
    static const std::map<AnnotationKind, QColor> colors = [] {
        std::map<AnnotationKind, QColor> out;
        for (AnnotationKind kind : allAnnotationKinds())
            out.emplace(kind, defaultColor(kind));
        return out;
    }();
    return colors;
}

AnnotationEditor::AnnotationEditor(PdfDocument document, std::shared_ptr<AnnotationThreads> threads,
                                   const QString &author, const Clock &clock)
    : m_document(std::move(document)), m_threads(std::move(threads)),
      m_author(author.isEmpty() ? shortUserName() : author), m_clock(clock)
{
}

AnnotationEditor::~AnnotationEditor() = default;

void AnnotationEditor::setUndoManager(UndoManager *manager) { m_undoManager = manager; }

QColor AnnotationEditor::color(AnnotationKind kind) const
{
    const auto it = colors.find(kind);
    return it != colors.end() ? it->second : defaultColor(kind);
}

void AnnotationEditor::changed() const
{
    if (onChange)
        onChange();
}

void AnnotationEditor::group(const QString &name, const std::function<void()> &registrations)
{
    UndoManager *undo = m_undoManager;
    if (!undo)
        return;
    undo->beginGrouping();
    registrations();
    undo->setActionName(name);
    undo->endGrouping();
}

void AnnotationEditor::registerDetach(const PdfAnnotationObject &annotation, const QString &name)
{
    if (!m_undoManager)
        return;
    m_undoManager->registerUndo([this, alive = std::weak_ptr<int>(m_alive), annotation, name] {
        if (alive.expired())
            return;
        std::optional<AnnotationThreads::Detached> record = m_threads->detach(annotation);
        if (!record)
            return;
        registerRestore(std::move(*record), name);
        if (m_undoManager)
            m_undoManager->setActionName(name);
        changed();
    });
}

void AnnotationEditor::registerRestore(AnnotationThreads::Detached record, const QString &name)
{
    if (!m_undoManager)
        return;
    m_undoManager->registerUndo([this, alive = std::weak_ptr<int>(m_alive), record = std::move(record), name] {
        if (alive.expired())
            return;
        m_threads->restore(record);
        registerDetach(record.root(), name);
        if (m_undoManager)
            m_undoManager->setActionName(name);
        changed();
    });
}

void AnnotationEditor::registerApply(const PdfAnnotationObject &annotation, const QString &text,
                                     const std::optional<QString> &rich, const QString &undoText,
                                     const std::optional<QString> &undoRich)
{
    if (!m_undoManager)
        return;
    m_undoManager->registerUndo([this, alive = std::weak_ptr<int>(m_alive), annotation, text, rich, undoText, undoRich] {
        if (!alive.expired())
            apply(annotation, text, rich, undoText, undoRich);
    });
}

void AnnotationEditor::apply(PdfAnnotationObject annotation, const QString &text, const std::optional<QString> &rich,
                             const QString &undoText, const std::optional<QString> &undoRich)
{
    annotation.setContents(text);
    if (rich != m_threads->richText(annotation))
        m_threads->setRichText(rich, annotation);
    annotation.setModificationDate(m_clock.wallTime());
    group(editComment, [&] { registerApply(annotation, undoText, undoRich, text, rich); });
    changed();
}

PdfAnnotationObject AnnotationEditor::add(PdfAnnotationObject annotation, const PdfPage &page, const QString &name)
{
    annotation.addTo(page);
    m_threads->adopt(annotation);
    group(name, [&] { registerDetach(annotation, name); });
    changed();
    return annotation;
}

int AnnotationEditor::orientation(const PdfViewSelection::Line &line, const PdfPage &page)
{
    if (line.range.length < 2)
        return page.rotation();
    const PdfPageText text = page.text();
    const QRectF first = text.characterBounds(line.range.start), last = text.characterBounds(line.range.end() - 1);
    if (first.isNull() || last.isNull())
        return page.rotation();
    const double dx = last.center().x() - first.center().x(), dy = last.center().y() - first.center().y();
    if (std::max(std::abs(dx), std::abs(dy)) <= 0.5)
        return page.rotation();
    if (std::abs(dx) >= std::abs(dy))
        return dx > 0 ? 0 : 180;
    return dy > 0 ? 90 : 270;
}

QList<PdfAnnotationObject> AnnotationEditor::markup(AnnotationKind kind, const PdfViewSelection &selection)
{
    struct Group {
        int page;
        QList<QRectF> lines;
        int orientation;
    };
    std::vector<Group> groups;
    for (const PdfViewSelection::Line &line : selection.lines(m_document)) {
        if (!(line.bounds.width() > 0.5 && line.bounds.height() > 0.5) || Text::trimBlanks(line.text).isEmpty())
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.page == line.page; });
        if (it == groups.end())
            it = groups.insert(groups.end(), Group{line.page, {}, orientation(line, m_document.page(line.page))});
        it->lines.append(line.bounds);
    }
    if (groups.empty())
        return {};
    QList<PdfAnnotationObject> made;
    for (const Group &g : groups)
        made.append(Annotations::markup(m_document, kind, g.lines, color(kind), m_author, std::nullopt, g.orientation,
                                        m_clock));
    for (qsizetype i = 0; i < made.size(); ++i) {
        made[i].addTo(m_document.page(groups[size_t(i)].page));
        m_threads->adopt(made[i]);
    }
    group(actionName(kind), [&] {
        for (const PdfAnnotationObject &a : made)
            registerDetach(a, actionName(kind));
    });
    changed();
    return made;
}

PdfAnnotationObject AnnotationEditor::note(QPointF at, const PdfPage &page, const QString &text)
{
    return add(Annotations::note(m_document, at, text, color(AnnotationKind::note), m_author, m_clock), page,
               actionName(AnnotationKind::note));
}

std::optional<PdfAnnotationObject> AnnotationEditor::ink(const QList<QList<QPointF>> &strokes, const PdfPage &page)
{
    QList<QList<QPointF>> kept;
    for (const QList<QPointF> &stroke : strokes)
        if (stroke.size() >= 2)
            kept.append(stroke);
    if (kept.isEmpty())
        return std::nullopt;
    return add(Annotations::ink(m_document, kept, color(AnnotationKind::ink), lineWidth, m_author, m_clock), page,
               actionName(AnnotationKind::ink));
}

std::optional<PdfAnnotationObject> AnnotationEditor::shape(AnnotationKind kind, QPointF from, QPointF to,
                                                           const PdfPage &page)
{
    if (std::hypot(to.x() - from.x(), to.y() - from.y()) < 3)
        return std::nullopt;
    return add(Annotations::shape(m_document, kind, from, to, color(kind), lineWidth, m_author, m_clock), page,
               actionName(kind));
}

std::optional<PdfAnnotationObject> AnnotationEditor::reply(const PdfAnnotationObject &parent, const QString &text)
{
    const PdfAnnotationObject made = Annotations::reply(m_document, parent, text, m_author, m_clock);
    if (!m_threads->add(made, parent))
        return std::nullopt;
    const QString name = QStringLiteral("Reply");
    group(name, [&] { registerDetach(made, name); });
    changed();
    return made;
}

void AnnotationEditor::setText(const QString &text, const PdfAnnotationObject &annotation)
{
    const QString old = annotation.read().contents;
    if (old == text)
        return;
    const std::optional<QString> oldRich = m_threads->richText(annotation);
    // A comment known to have no rich text keeps none; any other gets one in step with its text.
    const std::optional<QString> rich =
        !oldRich && m_threads->knowsRichText(annotation) ? std::nullopt : std::optional(Annotations::richText(text));
    PdfAnnotationObject target = annotation;
    target.setContents(text);
    if (rich != oldRich)
        m_threads->setRichText(rich, target);
    target.setModificationDate(m_clock.wallTime());
    group(editComment, [&] { registerApply(target, old, oldRich, text, rich); });
    changed();
}

bool AnnotationEditor::canRemove(const PdfAnnotationObject &annotation) const { return m_threads->canRemove(annotation); }

bool AnnotationEditor::remove(const PdfAnnotationObject &annotation)
{
    std::optional<AnnotationThreads::Detached> record = m_threads->detach(annotation);
    if (!record)
        return false;
    const QString name = record->items.front().parent ? QStringLiteral("Delete Reply") : QStringLiteral("Delete Comment");
    group(name, [&] { registerRestore(std::move(*record), name); });
    changed();
    return true;
}

QList<PdfAnnotationObject> AnnotationEditor::comments() const
{
    QList<PdfAnnotationObject> out;
    for (int i = 0, n = m_document.pageCount(); i < n; ++i) {
        const PdfObject annots = m_document.pageDictionary(i).value("Annots");
        for (int k = 0, count = annots.count(); k < count; ++k) {
            const PdfObject entry = annots.at(k);
            if (entry.objectNumber() <= 0 || !entry.isDictionary()
                || !Annotations::replyableSubtypes().contains(entry.value("Subtype").name()))
                continue;
            const PdfAnnotationObject annotation(m_document, entry.objectNumber());
            if (!m_threads->isReply(annotation))
                out.append(annotation);
        }
    }
    return out;
}

std::optional<PdfAnnotationObject> AnnotationEditor::hit(QPointF at, const PdfPage &page) const
{
    const QList<PdfAnnotation> annotations = page.annotations();
    for (auto it = annotations.crbegin(); it != annotations.crend(); ++it) {
        if (it->objectNumber <= 0 || !it->rect.adjusted(-2, -2, 2, 2).contains(at)
            || !Annotations::replyableSubtypes().contains(it->subtype))
            continue;
        const PdfAnnotationObject annotation(m_document, it->objectNumber);
        if (m_threads->isReply(annotation))
            return root(annotation);
        if (AnnotationThreads::isShown(annotation))
            return annotation;
    }
    return std::nullopt;
}

PdfAnnotationObject AnnotationEditor::root(const PdfAnnotationObject &annotation) const
{
    PdfAnnotationObject current = annotation;
    std::unordered_set<int> visited;
    while (const std::optional<PdfAnnotationObject> parent = m_threads->parent(current)) {
        if (!visited.insert(current.objectNumber()).second)
            break;
        current = *parent;
    }
    return current;
}
