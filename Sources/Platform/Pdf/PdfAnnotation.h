#pragma once

#include "PdfFailure.h"
#include "PdfObject.h"

#include <QDateTime>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class PdfDocument;
class PdfPage;

// An annotation's colour: red, green and blue from 0 to 1.
struct PdfColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const PdfColor &, const PdfColor &) = default;
};

// One entry of a page's /Annots array, as read from the file. Every subtype is listed, Link,
// Popup and Widget included; an annotation is known by its object number (0 for one written
// directly inside the array). Geometry is in user space.
struct PdfAnnotation {
    int objectNumber = 0;
    QByteArray subtype;            // without the slash
    QRectF rect;                   // /Rect, normalised
    std::optional<PdfColor> color; // /C (grey and CMYK as RGB): none for a missing or empty array
    QString contents;              // /Contents
    QString author;                // /T
    QString modified;              // /M as written
    std::optional<QDateTime> modificationDate; // /M read as a PDF date
    QString name;                  // /NM
    PdfObject inReplyTo;           // /IRT as written (a reference, or a string before it is patched)
    int inReplyToNumber = 0;       // the object number /IRT refers to, 0 when it is not a reference
    int popupNumber = 0;           // /Popup's object number
    int parentNumber = 0;          // /Parent's object number (a popup's annotation, a widget's field)
    QList<QPointF> quadPoints;     // /QuadPoints, four points per quadrilateral
    QList<QList<QPointF>> inkList; // /InkList
    std::optional<QLineF> line;    // /L
    int flags = 0;                 // /F
    double borderWidth = 1;        // /BS /W, else the third number of /Border, else 1
    QByteArray borderStyle;        // /BS /S ("S" solid, "D" dashed …), empty when not given
    QByteArray iconName;           // /Name (a note's icon)
    QList<QByteArray> lineEndings; // /LE, start and end
    QByteArray replyType;          // /RT
    std::optional<QString> richText; // /RC when it is a string
    bool displayed = true;         // false while kept off the page's drawing (never in the file)
    PdfObject dictionary;          // the raw dictionary

    enum Flag { invisible = 1, hidden = 2, print = 4, noZoom = 8, noRotate = 16, noView = 32, readOnly = 64, locked = 128 };
};

// A form field's widget on a page (read only).
struct PdfWidget {
    enum class Type { unknown, pushButton, checkBox, radioButton, text, comboBox, listBox, signature };
    int objectNumber = 0;
    QString fieldName; // the fully qualified name, parts joined by "."
    Type type = Type::unknown;
    QString value;     // the field's value as text ("Off" or an on-state name for buttons)
    QRectF rect;       // user space
    bool on = false;   // check boxes and radio buttons: the widget's own state (/AS) is not Off
};

// Reads a PDF date ("D:YYYYMMDDHHmmSSOHH'mm'", every part after the year optional).
std::optional<QDateTime> pdfDate(const QString &text);

// One annotation dictionary of an open document, known by its object number: the typed writes of
// its entries, its place on a page, and whether it is drawn. Geometry is in user space.
//
// Every change runs under the document's lock. A change to an annotation on a page makes its
// appearance again when geometry or colour changed, drops the page's annotation drawing, has the
// engine read the page's annotations again, and then (without the lock) tells the document's
// change listeners which page changed. Throws PdfFailure.
class PdfAnnotationObject {
public:
    // A new annotation object of `subtype`, on no page, holding only /Type and /Subtype.
    static PdfAnnotationObject create(const PdfDocument &document, const QByteArray &subtype);
    // Object `objectNumber` of `document`; throws noSuchObject unless it is a dictionary.
    PdfAnnotationObject(const PdfDocument &document, int objectNumber);

    int objectNumber() const { return m_number; }
    PdfDocument document() const;
    // The annotation's dictionary, for reading single entries without reading them all.
    PdfObject dictionary() const;
    PdfAnnotation read() const;
    // The index of the page whose /Annots holds the annotation, or -1.
    int page() const;

    void setRect(const QRectF &rect);                 // /Rect
    void setColor(const std::optional<PdfColor> &color); // /C as RGB; none removes it
    void setContents(const QString &text);           // /Contents
    void setAuthor(const QString &author);           // /T
    void setModificationDate(const QDateTime &date); // /M, a PDF date
    void setName(const QString &name);               // /NM
    void setIconName(const QByteArray &name);        // /Name
    void setBorderWidth(double width);               // /BS << /W width >>
    void setQuadPoints(const QList<QPointF> &points); // /QuadPoints, four points per quadrilateral
    void setLine(const QLineF &line);                // /L
    void setLineEndings(const QByteArray &start, const QByteArray &end); // /LE
    void setInkList(const QList<QList<QPointF>> &paths); // /InkList
    void setReplyType(const QByteArray &type);       // /RT
    void setFlags(int flags);                        // /F
    void setInReplyTo(const QString &text);          // /IRT as a string
    void setInReplyTo(int objectNumber);             // /IRT as a reference
    void setRichText(const std::optional<QString> &text); // /RC as a string; none removes it
    // Any other entry, written in PDF syntax ("[0 0 1]", "/Name", "(text)"), and its removal,
    // which leaves the appearance as it is.
    void setRaw(const QByteArray &key, const QByteArray &value);
    void remove(const QByteArray &key);

    // Appends the annotation to the page's /Annots and sets /P; false when it is on a page already.
    bool addTo(const PdfPage &page);
    // Takes the annotation off its page, keeping the object and its number; answers the page it
    // was on, or -1.
    int detach();
    // Links an annotation and its popup both ways (/Popup here, /Parent there).
    void setPopup(const PdfAnnotationObject &popup);
    // Whether the page's drawing and hit-testing show the annotation; not written to the file.
    bool isDisplayed() const;
    void setDisplayed(bool displayed);

    bool operator==(const PdfAnnotationObject &o) const { return m_core == o.m_core && m_number == o.m_number; }

private:
    PdfAnnotationObject(std::shared_ptr<PdfEngine::DocumentCore> core, int number);
    template <class Change> void change(bool redraw, Change &&body);
    void setText(const char *key, const QString &text);

    std::shared_ptr<PdfEngine::DocumentCore> m_core;
    int m_number = 0;
};
