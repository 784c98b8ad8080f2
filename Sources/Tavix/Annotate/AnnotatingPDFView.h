#pragma once

#include <PdfView/PdfView.h>

#include <Pdf/PdfAnnotation.h>
#include <TavixAnnotate/AnnotationKind.h>

#include <functional>
#include <memory>
#include <optional>

class AnnotationEditor;
class QAction;

// The page view of a document window in Page mode: it turns mouse and keys into annotation work.
// With no tool it selects annotations; with a text-markup tool it marks the selected text; with a
// drawing tool it records a drag, shows its outline and has the editor make the annotation on
// release. It holds no reference to the document's model: it reaches the editor through `editor`
// at each use and reports through its callbacks, which its owner sets after making it.
class AnnotatingPDFView : public PdfView {
    Q_OBJECT
public:
    explicit AnnotatingPDFView(QWidget *parent = nullptr);
    ~AnnotatingPDFView() override;

    // Called with the new tool on every change of the tool, also when the view changes it itself.
    std::function<void(std::optional<AnnotationKind>)> onToolChange;
    // Called whenever the view selects or deselects an annotation with notification.
    std::function<void(const std::optional<PdfAnnotationObject> &)> onSelect;
    // The document's annotation editor, or none: then the view creates and removes nothing.
    std::function<AnnotationEditor *()> editor;
    // Called when the user changed a form field, once watchTyping() started.
    std::function<void()> onFormChange;
    // Starts, once per view, passing the user's form edits to onFormChange.
    void watchTyping();

    // The chosen tool; none selects annotations.
    std::optional<AnnotationKind> tool() const;
    void setTool(std::optional<AnnotationKind> tool);

    // The area-marking mode for redaction; a tool and marking exclude each other.
    bool markingArea() const;
    void setMarkingArea(bool on);

    // The selected annotation; one no longer on a page counts as none.
    std::optional<PdfAnnotationObject> selected() const;
    // Selects `annotation` (none deselects); `notify` reports it through onSelect.
    void select(const std::optional<PdfAnnotationObject> &annotation, bool notify);

    // The standard Delete action, routed here: removes the selected annotation when allowed, else beeps.
    QAction *deleteAction() const;
    void deleteSelected();
    // The validation pass: enables the Delete action exactly when it would remove something.
    void validateActions();

    void mouseDown(const PdfViewMouse &mouse) override;
    void mouseDragged(const PdfViewMouse &mouse) override;
    void mouseUp(const PdfViewMouse &mouse) override;
    void mouseMoved(const PdfViewMouse &mouse) override;
    bool keyDown(const PdfViewKey &key) override;

protected:
    // The refusal sound; a seam for tests.
    virtual void beep();

private:
    struct Members;
    std::unique_ptr<Members> d;
    bool m_watchingTyping = false;
};
