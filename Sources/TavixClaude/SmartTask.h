#pragma once
// The ten ready-made tasks of the Tasks menu, and the reader's highlights that one of them sends.

#include <TavixClaude/ClaudeModel.h>

#include <QList>
#include <QString>

struct SmartTask {
    // What a task needs besides the chosen pages.
    enum class Need { nothing, selection, highlights, claimInSource, earlierVersion };

    QString id;
    QString title;
    QString prompt;
    ClaudeModel model = ClaudeModel::haiku; // when the panel's model choice is Automatic
    Need need = Need::nothing;
    bool operator==(const SmartTask &) const = default;

    // Menu order; built once.
    static const QList<SmartTask> &all();
    static const SmartTask &summarise();
    static const SmartTask &support();
    static const SmartTask &compare();
};

struct Highlight {
    qint64 page = 0; // counting from 1, like the page markers
    QString quote;
    QString note;    // may be empty
    bool operator==(const Highlight &) const = default;
};
