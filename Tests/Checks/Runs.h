#pragma once
// The table of check runs: one CTest test each. A run launches the application once, in a folder
// of its own, and is judged by its Expect.

#include "Judge.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct CheckRun {
    QString name;
    QStringList fixtures;  // copied from Tests/Fixtures into the run's folder (by file name)
    QStringList arguments; // to lorewick; "{dir}" is the run's folder
    QList<QPair<QString, QString>> environment;
    QString report;         // the report file, in the folder (a PNG is complete once its last chunk is written)
    bool staysOpen = false; // the application does not end by itself: the run ends once the report is complete
    double limit = 60;      // seconds; above the check's watchdog, below CTest's TIMEOUT
    Judge::Expect expect;
    // Run in the folder before the launch, each expected to succeed as Judge::Command says.
    QList<Judge::Command> setup;
    // Launched without a network when the runner may make a namespace of its own (as root).
    bool offline = false;
};

const QList<CheckRun> &checkRuns();
// The runs of each check, kept beside it.
QList<CheckRun> editingRuns();
QList<CheckRun> redactRuns();
QList<CheckRun> searchRuns();
QList<CheckRun> claudeRuns();
QList<CheckRun> annotateRuns();
