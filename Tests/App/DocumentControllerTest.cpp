#include "TextDocuments.h"

#include <App/CommandRouter.h>
#include <App/DocumentController.h>
#include <App/DocumentMainWindow.h>
#include <App/MenuItem.h>
#include <App/UndoManager.h>
#include <Foundation/Defaults.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Answers one action; counts what it performed.
class Answering : public Responder {
public:
    explicit Answering(QByteArray action, bool enabled = true) : m_action(std::move(action)), m_enabled(enabled) {}
    int performed = 0;
    bool respondsTo(const QByteArray &action) const override { return action == m_action; }
    void perform(const QByteArray &, QAction *) override { ++performed; }
    bool validate(QAction *) override { return m_enabled; }

private:
    QByteArray m_action;
    bool m_enabled;
};

} // namespace

TEST(DocumentController, ADocumentThatMakesNoWindowIsClosed)
{
    TextController controller;
    const QString path = controller.folder.filePath("a.txt");
    QFile(path).open(QIODevice::WriteOnly);
    controller.windowless = true;
    EXPECT_EQ(openNow(controller, path), nullptr);
    EXPECT_TRUE(controller.documents().isEmpty());
    controller.windowless = false;
    Document *document = openNow(controller, path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(controller.documents(), QList<Document *>{document});
    document->close();
}

TEST(CommandRouter, TheDocumentFirstThenTheApplicationThenTheFocusWidget)
{
    TextController controller;
    const QString path = controller.folder.filePath("b.txt");
    QFile(path).open(QIODevice::WriteOnly);
    Document *document = openNow(controller, path);
    ASSERT_NE(document, nullptr);
    DocumentMainWindow *window = document->windows().first();

    Answering saveToo("saveDocument:"), about("about:"), off("disabled:", false);
    CommandRouter::shared().setApplicationResponders({&saveToo, &about, &off});
    auto *bar = new QMenuBar(window);
    auto *menu = new QMenu("Menu", window);
    for (const char *action : {"saveDocument:", "about:", "disabled:", "selectAll:", "nobody:"})
        menu->addAction(MenuItem::make(window, action, action));
    bar->addMenu(menu);
    window->setMenuBar(bar);
    CommandRouter::shared().install(bar, window);

    window->show();
    QApplication::setActiveWindow(window);
    window->centralWidget()->setFocus();
    CommandRouter::shared().validate(bar, window);
    QStringList enabled;
    for (QAction *item : menu->actions())
        if (item->isEnabled())
            enabled << item->text();
    EXPECT_EQ(enabled, QStringList({"saveDocument:", "about:", "selectAll:"}));
    EXPECT_EQ(CommandRouter::shared().target("saveDocument:", window), document);
    EXPECT_EQ(CommandRouter::shared().target("about:", window), &about);
    EXPECT_EQ(CommandRouter::shared().target("about:", nullptr), &about);
    menu->actions()[1]->trigger();
    EXPECT_EQ(about.performed, 1);
    menu->actions()[2]->trigger();
    EXPECT_EQ(off.performed, 0);

    // The focus widget answers by its invokable method.
    auto *edit = qobject_cast<QLineEdit *>(window->centralWidget());
    edit->setText("words");
    edit->deselect();
    menu->actions()[3]->trigger();
    EXPECT_EQ(edit->selectedText(), "words");

    CommandRouter::shared().setApplicationResponders({});
    document->close();
}
