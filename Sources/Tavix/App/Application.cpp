#include "Application.h"

#include "AppDelegate.h"
#include "TavixDocumentController.h"

#include <Foundation/BuildInfo.h>

#include <QApplication>
#include <QTimer>

int runApplication(int &argc, char **argv, const QStringList &arguments)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lorewick"));
    QApplication::setApplicationVersion(BuildInfo::version());
    // When to quit is the delegate's call (the last document closing, or a launch without windows).
    QApplication::setQuitOnLastWindowClosed(false);

    TavixDocumentController controller;
    AppDelegate delegate(arguments, controller);
    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
