#pragma once

#include "PdfObject.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <optional>
#include <vector>

class PdfScanner;

// The callbacks of a content-stream scan, by operator ("Tj", "cm", "Do", "'" …). An inline image
// reaches the "EI" callback with its dictionary as the only operand.
class PdfOperatorTable {
public:
    using Callback = std::function<void(PdfScanner &)>;
    void set(const QByteArray &op, Callback callback) { m_callbacks.insert(op, std::move(callback)); }
    // The callback of every operator that has none of its own.
    void setOther(Callback callback) { m_other = std::move(callback); }
    const Callback *find(const QByteArray &op) const;

private:
    QHash<QByteArray, Callback> m_callbacks;
    Callback m_other;
};

enum class PdfScanResult { completed, stopped, failed };

// A running scan, handed to every callback. Operands collect on a stack until an operator comes;
// the callback pops what it needs (the last operand first) and the rest is dropped after it.
class PdfScanner {
public:
    std::optional<PdfObject> pop();
    // Each pops one operand and answers it when it has the kind asked for.
    std::optional<double> popNumber();
    std::optional<QByteArray> popName();
    std::optional<QByteArray> popString();
    std::optional<PdfObject> popArray();
    std::optional<PdfObject> popDictionary();

    // The resources of the stream being scanned (a form without its own uses its parent's).
    const PdfObject &resources() const { return m_resources; }
    // A named resource of a category ("XObject", "Font" …), looked up in this stream's resources,
    // then its parents'.
    PdfObject resource(const QByteArray &category, const QByteArray &name) const;
    // Number of forms being scanned around this stream (0 for the page's own content).
    int depth() const { return m_depth; }

    // Ends this stream's scan after the current callback.
    void stop() { m_stopped = true; }
    // Scans a form XObject's content with the same table: its own resources, else this stream's.
    PdfScanResult scanForm(const PdfObject &form);

private:
    friend class PdfContentScan;
    friend class PdfPage;
    PdfScanner(const PdfOperatorTable &table, PdfObject resources, const PdfScanner *parent);

    const PdfOperatorTable &m_table;
    PdfObject m_resources;
    const PdfScanner *m_parent;
    int m_depth;
    std::vector<PdfObject> m_stack;
    bool m_stopped = false;
};
