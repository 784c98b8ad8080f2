#pragma once
// The window of one document. Closing it by its close button, Close or Quit asks the document
// first; a window the document closes itself goes without a question. Its frame (that of the tab
// group it is shown in) is kept under an autosave name and restored for the next window of that
// name.

#include <QMainWindow>
#include <QPointer>

class Defaults;
class Document;

class DocumentMainWindow : public QMainWindow {
    Q_OBJECT
public:
    DocumentMainWindow(Document *document, const QString &frameName, Defaults &defaults);
    Document *document() const { return m_document; }
    const QString &frameName() const { return m_frameName; }
    static QString frameKey(const QString &frameName) { return QStringLiteral("windowFrame.") + frameName; }

    // Places the window: the saved frame for the first window of its name, else `contentSize`;
    // later windows cascade from the last one placed.
    void placeWindow(QSize contentSize);
    // Closes without asking (the document is closing).
    void closeByDocument();
    // The document's name in the title, with the edited marker; not shown while the title is hidden.
    void setDocumentTitle(const QString &title);
    const QString &documentTitle() const { return m_title; }
    bool titleHidden() const { return m_titleHidden; }
    void setTitleHidden(bool hidden);

signals:
    // The window accepted its close and is going.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void saveFrame();
    QPointer<Document> m_document;
    QString m_frameName;
    Defaults &m_defaults;
    bool m_closing = false;
    QString m_title;
    bool m_titleHidden = false;
};
