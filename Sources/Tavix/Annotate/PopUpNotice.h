#pragma once
// "Pop-up closed": a pop-up menu or list of the application closed, so a choice may have been made
// in it. The page views check their watched choice field on the next turn. GUI thread.

#include <QObject>

class PopUpNotice : public QObject {
    Q_OBJECT
public:
    static PopUpNotice &shared();
    void post() { emit closed(); }

signals:
    void closed();
};
