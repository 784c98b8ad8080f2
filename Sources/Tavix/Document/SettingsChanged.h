#pragma once
// "TavixViewerSettingsChanged": the one process-wide signal that carries a new choice of layout,
// page theme and photographs to every window. Delivered directly, so every window has applied it
// before the sender's call returns. GUI thread.

#include <TavixViewer/ViewerSettings.h>

#include <QObject>

class SettingsChanged : public QObject {
    Q_OBJECT
public:
    static constexpr char name[] = "TavixViewerSettingsChanged";
    static SettingsChanged &shared();
    void post(const ViewerSettings &settings) { emit posted(settings); }

signals:
    void posted(const ViewerSettings &settings);
};
