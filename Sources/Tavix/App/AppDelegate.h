#pragma once
// The application's delegate: turns the command line into launch options and files, opens those
// files, starts the recognition warm-up, shows the open dialog when nothing was named, decides when
// the application quits, and answers the application's own commands.

#include <App/Responder.h>

#include <QObject>
#include <QStringList>

class DocumentController;

class AppDelegate : public QObject, public Responder {
    Q_OBJECT
public:
    // `arguments`: the process's arguments without the program path, as main copied them.
    AppDelegate(const QStringList &arguments, DocumentController &controller);

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // True while no file rewrite is reopening its document.
    bool applicationShouldTerminateAfterLastWindowClosed() const;

    const QStringList &files() const { return m_files; }
    // "Search Folder…": the one Search Folder window.
    void showSearch();

    bool respondsTo(const QByteArray &action) const override;
    void perform(const QByteArray &action, QAction *item) override;
    bool validate(QAction *item) override;

private:
    // A launch that ends without any window leaves nothing to reach the application: it quits.
    void quitWithoutWindows();
    static void clearBookCache();
    QStringList m_arguments;
    DocumentController &m_controller;
    QStringList m_files;
};
