#pragma once
// The toolbar of a document window: a mode switch and a flexible space, then the page-mode items
// (sidebar, overview, page number, layout and page colours, zoom, annotation tools and shapes,
// comments, assistant, Read Aloud). It follows the window's model: the item set swaps with the
// mode on a later turn, the page label and the tool switch follow at once. Menus hanging from
// items are filled each time they open (PageMenus.cpp).

#include "SegmentedControl.h"

#include <TavixAnnotate/AnnotationKind.h>

#include <QLabel>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class DocumentModel;
class QAction;
class QMenu;
class QToolBar;
enum class ViewMode;

class DocumentToolbar : public QObject {
    Q_OBJECT
public:
    enum class ID {
        mode, page, layout, colours, zoomOut, zoomIn, readAloud, tools, shapes, comments, claude, sidebar, overview,
        position, previous, play, next, speed, voice, theme, typeface, smaller, larger, spacing
    };
    static QString identifier(ID id);
    static std::optional<ID> fromIdentifier(const QString &identifier);
    static inline const QString flexibleSpace = QStringLiteral("flexibleSpace");
    static const QList<ID> &pageItems();
    static const QList<ID> &readItems();
    // The tool switch's segments: none (select), then highlight, underline, strike, note, ink.
    static const QList<std::optional<AnnotationKind>> &toolSegments();
    static const QList<AnnotationKind> &shapeKinds();

    explicit DocumentToolbar(DocumentModel &model);
    ~DocumentToolbar() override;
    // The window's toolbar; the window takes it over once installed.
    QToolBar *toolbar() const;

    // The item set after the mode item and the flexible space.
    QList<ID> items() const;
    void show(ViewMode mode);
    void setPage(int number);
    void showTool(std::optional<AnnotationKind> tool);
    // Empties and refills a menu hanging from an item, by the menu's identifier (its object name).
    void menuNeedsUpdate(QMenu *menu);

    SegmentedControl *modeSwitch() const { return m_modeSwitch; }
    SegmentedControl *toolSwitch() const { return m_toolSwitch; }
    QLabel *pageLabel() const { return m_pageLabel; }
    // The toolbar's item of an identifier, or nullptr.
    QAction *item(const QString &identifier) const;

    // What the items and switches do.
    void modeChanged(int segment);
    void toolChosen(int segment);
    void layoutChosen(int tag);
    void pageThemeChosen(int tag);
    void keepPhotosChosen();
    void shapeChosen(int tag);

private:
    QAction *makeItem(ID id);
    void add(QAction *action);
    QAction *button(ID id, const QString &label, const char *symbol, const QString &toolTip, void (DocumentToolbar::*act)());
    QAction *menuItem(ID id, const QString &label, const char *symbol, const QString &toolTip);
    QAction *viewItem(ID id, const QString &label, QWidget *control, const QString &toolTip);
    void fillLayout(QMenu *menu);
    void fillColours(QMenu *menu);
    void fillShapes(QMenu *menu);
    void zoomOut();
    void zoomIn();
    void toggleSidebar();
    void toggleOverview();
    void toggleComments();
    void toggleClaude();
    void readAloud();

    DocumentModel &m_model;
    QPointer<QToolBar> m_toolbar;
    // Kept by the toolbar, reused by every item made for them.
    QPointer<SegmentedControl> m_modeSwitch;
    QPointer<SegmentedControl> m_toolSwitch;
    QPointer<QLabel> m_pageLabel;
};
