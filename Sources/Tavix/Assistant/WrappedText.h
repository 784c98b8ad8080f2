#pragma once
// Plain text that wraps to the width it is given and takes the height it needs (or at most a
// number of lines), selectable by the reader. Styles come from character formats; the text is
// never read as markup.

#include <QTextCharFormat>
#include <QTextEdit>

class WrappedText : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappedText(QWidget *parent = nullptr);

    // Appends `text` in `format` (merged over the widget's font and colour).
    void append(const QString &text, const QTextCharFormat &format = {});
    // 0: no limit.
    void setMaximumLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_maximumLines = 0;
};
