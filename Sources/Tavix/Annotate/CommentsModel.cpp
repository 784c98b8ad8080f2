#include "CommentsModel.h"

#include <TavixAnnotate/AnnotationEditor.h>

CommentsModel::CommentsModel(AnnotationEditor &editor, QObject *parent) : QObject(parent), m_editor(editor)
{
    refresh();
}

void CommentsModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit filterChanged();
    refresh();
}

void CommentsModel::setSelected(std::optional<int> id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    emit selectedChanged();
    if (!m_following && onPick)
        onPick(selectedRow());
}

const CommentRow *CommentsModel::selectedRow() const
{
    if (!m_selected)
        return nullptr;
    const auto it = m_rows.find(*m_selected);
    return it == m_rows.end() ? nullptr : &it->second;
}

void CommentsModel::refresh()
{
    m_sections = CommentList::sections(m_editor, m_filter);
    m_rows.clear();
    for (const CommentSection &section : m_sections)
        for (const CommentRow &row : section.rows)
            m_rows.emplace(row.id, row);
    emit sectionsChanged();
    if (m_selected && !m_rows.count(*m_selected))
        follow(std::nullopt);
}

void CommentsModel::follow(std::optional<int> id)
{
    m_following = true;
    setSelected(id);
    m_following = false;
}

bool CommentsModel::reply(const CommentRow &row, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || replyRefusal())
        return false;
    const std::optional<PdfAnnotationObject> made = m_editor.reply(row.annotation, trimmed);
    if (!made)
        return false;
    setSelected(made->objectNumber());
    return true;
}

std::optional<QString> CommentsModel::replyRefusal() const
{
    // The saver cannot yet write reply links into an encrypted file.
    if (m_editor.document().isEncrypted())
        return QStringLiteral("Replies cannot be saved into a protected PDF yet.");
    return std::nullopt;
}
