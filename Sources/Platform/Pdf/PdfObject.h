#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct pdf_obj;
namespace PdfEngine { struct DocumentCore; }

// Read-only access to one object of an open document: the catalog, dictionaries, arrays, numbers,
// names, strings and streams. References are followed on every access, so an indirect object
// reads like the value it refers to. A value from a file with object streams or cross-reference
// streams reads the same as any other. Safe to use from any thread; the document stays open as
// long as one of its objects is held.
class PdfObject {
public:
    enum class Kind { null, boolean, integer, real, name, string, array, dictionary, stream };

    PdfObject();
    ~PdfObject();
    PdfObject(const PdfObject &);
    PdfObject &operator=(const PdfObject &);
    PdfObject(PdfObject &&) noexcept;
    PdfObject &operator=(PdfObject &&) noexcept;

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }
    bool isNumber() const { return kind() == Kind::integer || kind() == Kind::real; }
    bool isDictionary() const { return kind() == Kind::dictionary || kind() == Kind::stream; }

    // The object number when this value was reached through a reference (or is a reference), else 0.
    int objectNumber() const;
    int generation() const;
    // True when both stand for the same indirect object of the same document.
    bool isSameObject(const PdfObject &other) const;

    bool toBool(bool otherwise = false) const;
    double toNumber(double otherwise = 0) const;
    qint64 toInteger(qint64 otherwise = 0) const;
    QByteArray name() const;     // without the slash; empty unless a name
    QByteArray bytes() const;    // a string's bytes as stored; empty unless a string
    QString text() const;        // a string decoded as PDF text (UTF-16 with BOM, UTF-8 with BOM or PDFDocEncoding)

    // Arrays.
    int count() const;
    PdfObject at(int index) const;
    // Dictionaries, and the dictionaries of streams.
    QList<QByteArray> keys() const;
    bool contains(const QByteArray &key) const;
    PdfObject value(const QByteArray &key) const;
    // A dictionary entry, or else the one inherited through the page tree's /Parent chain.
    PdfObject inherited(const QByteArray &key) const;

    // Streams: the data with every filter undone, or as stored. Throw PdfFailure (badContent).
    QByteArray streamData() const;
    QByteArray rawStreamData() const;

    // Whether a stream's last filter is DCTDecode or JPXDecode: its data decodes to pixels.
    bool endsInImageCodec() const;

    // How far a bounded read decodes: every filter, or all but a last DCTDecode or JPXDecode, which
    // leaves an image as its JPEG or JPEG 2000 file.
    enum class Decoding { all, keepImageCodec };
    // The stream's data decoded as asked, read no further than `limit` bytes: none when the data
    // runs past it. Throws PdfFailure (badContent).
    std::optional<QByteArray> streamData(qsizetype limit, Decoding decoding = Decoding::all) const;

    // For the engine layer itself.
    PdfObject(std::shared_ptr<PdfEngine::DocumentCore> document, pdf_obj *adopted);
    pdf_obj *handle() const { return m_obj; }
    const std::shared_ptr<PdfEngine::DocumentCore> &document() const { return m_document; }

private:
    std::shared_ptr<PdfEngine::DocumentCore> m_document;
    pdf_obj *m_obj = nullptr;
};
