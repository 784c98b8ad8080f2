#pragma once
// Something that answers menu commands. A command is named by its action ("saveDocument:"); items
// that share an action are told apart by their tag (see MenuItem).

#include <QByteArray>

class QAction;

class Responder {
public:
    virtual ~Responder() = default;
    virtual bool respondsTo(const QByteArray &action) const = 0;
    virtual void perform(const QByteArray &action, QAction *item) = 0;
    // Sets the item's enabled state (the answer), and its check mark and title where they change.
    // Asked only for actions this responder answers.
    virtual bool validate(QAction *item) = 0;
};
