#pragma once
// The toolbar of a document window: a mode switch and a flexible space, then the page-mode items
// (sidebar, overview, page number, layout and page colours, zoom, annotation tools and shapes,
// comments, assistant, Read Aloud) or, in Read mode once the session exists, the reading controls
// (position, previous, play, next, speed, voice, theme, typeface, smaller, larger, spacing). It
// follows the window's model: the item set swaps with the mode and the session on a later turn,
// the page label and the tool switch follow at once, the reading controls follow the session, the
// read engine, the neural voice and the read preferences. Menus hanging from items are filled each
// time they open (PageMenus.cpp, ReadingMenus.cpp); the reading controls' actions are in
// ReadingControls.cpp.

#include "SegmentedControl.h"

#include <TavixAnnotate/AnnotationKind.h>

#include <QLabel>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class BookSession;
class ColourPicker;
class DocumentModel;
class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class ReadPrefs;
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

    // The reading controls act on the read preferences and the colour picker given, and on the
    // shared read engine.
    explicit DocumentToolbar(DocumentModel &model);
    DocumentToolbar(DocumentModel &model, ReadPrefs &prefs, ColourPicker &picker);
    ~DocumentToolbar() override;
    // The window's toolbar; the window takes it over once installed.
    QToolBar *toolbar() const;

    // The item set after the mode item and the flexible space.
    QList<ID> items() const;
    void show(ViewMode mode);
    void setPage(int number);
    void showTool(std::optional<AnnotationKind> tool);
    // Follows a new Read-mode session (or none), then shows the item set again.
    void watch(BookSession *session);
    // The reading controls show the session's place, the engine's playback and speed, the voice's
    // state and the preferences' theme and typeface.
    void refreshReading();
    // Empties and refills a menu hanging from an item, by the menu's identifier (its object name).
    void menuNeedsUpdate(QMenu *menu);

    SegmentedControl *modeSwitch() const { return m_modeSwitch; }
    SegmentedControl *toolSwitch() const { return m_toolSwitch; }
    QLabel *pageLabel() const { return m_pageLabel; }
    QLabel *positionLabel() const { return m_positionLabel; }
    QComboBox *speedPopup() const;
    QComboBox *themePopup() const;
    QComboBox *fontPopup() const;
    // The toolbar's item of an identifier, or nullptr.
    QAction *item(const QString &identifier) const;

    // What the items and switches do.
    void modeChanged(int segment);
    void toolChosen(int segment);
    void layoutChosen(int tag);
    void pageThemeChosen(int tag);
    void keepPhotosChosen();
    void shapeChosen(int tag);
    // The reading controls'.
    void previousSentence();
    void nextSentence();
    void togglePlay();
    void speedChosen(int index);
    void themeChosen(int index);
    void fontChosen(int index);
    void smallerText();
    void largerText();
    void leadingChosen(int tag);
    void measureChosen(int tag);
    void trackingChosen(int tag);
    void dimAroundChosen();
    void systemVoice();
    // The neural voice's; no menu offers them where the voice is not offered.
    void toggleKokoro();
    void downloadKokoro();
    void cancelDownload();
    void removeKokoro();
    void kokoroVoiceChosen(int tag);

private:
    QAction *makeItem(ID id);
    void add(QAction *action);
    QAction *button(ID id, const QString &label, const char *symbol, const QString &toolTip, void (DocumentToolbar::*act)());
    QAction *menuItem(ID id, const QString &label, const char *symbol, const QString &toolTip);
    QAction *viewItem(ID id, const QString &label, QWidget *control, const QString &toolTip);
    void fillLayout(QMenu *menu);
    void fillColours(QMenu *menu);
    void fillShapes(QMenu *menu);
    void fillVoiceMenu(QMenu *menu);
    void fillSpacing(QMenu *menu);
    QAction *makeReadingItem(ID id);
    // Fills a pop-up the first time its item is made.
    void fillPopups();
    void skipSentence(bool forward);
    void zoomOut();
    void zoomIn();
    void toggleSidebar();
    void toggleOverview();
    void toggleComments();
    void toggleClaude();
    void readAloud();

    DocumentModel &m_model;
    ReadPrefs &m_prefs;
    ColourPicker &m_picker;
    QPointer<QToolBar> m_toolbar;
    QList<QMetaObject::Connection> m_sessionWatches;
    // Kept by the toolbar, reused by every item made for them.
    QPointer<SegmentedControl> m_modeSwitch;
    QPointer<SegmentedControl> m_toolSwitch;
    QPointer<QLabel> m_pageLabel;
    QPointer<QLabel> m_positionLabel;
    QPointer<QComboBox> m_speedPopup, m_themePopup, m_fontPopup;
    // The last play and Voice items made.
    QPointer<QAction> m_playItem, m_voiceItem;
};
