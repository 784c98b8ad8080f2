#pragma once
// The centre of a document window: the page split, always kept, and over it in Read mode the
// read split with the session's read pane. Follows the model's mode and session.

#include <QPointer>
#include <QSplitter>

#include "ReadMode/ReadPane.h"
#include <QWidget>

class DocumentModel;
class QStackedLayout;


class CentreStack : public QWidget {
    Q_OBJECT
public:
    CentreStack(DocumentModel &model, QWidget *pageSplit, QWidget *parent = nullptr);
    // The read split while it shows.
    QSplitter *readSplit() const { return m_readSplit; }
    ReadPane *readPane() const { return m_readPane; }

private:
    void layOut();

    DocumentModel &m_model;
    QStackedLayout *m_stack;
    QWidget *m_pageSplit;
    QPointer<QSplitter> m_readSplit;
    QPointer<ReadPane> m_readPane;
};
