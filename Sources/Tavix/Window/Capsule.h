#pragma once
// A floating control's backdrop: the window colour, slightly translucent, in a capsule (a circle
// when as wide as high), with a hairline edge. Controls lie on it as children.

#include <QWidget>

class Capsule : public QWidget {
public:
    explicit Capsule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
