// A picture control: shows its picture at its top-left corner and, with AutoSize, takes the
// picture's size. It handles no mouse events of its own, yet every press on it stays with it, so a
// press on the picture never reaches the window beneath. Over QWidget and QPixmap.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace platform {

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TImage(QWidget* parent = nullptr);

    const QPixmap& Picture() const { return fPicture; }
    void SetPicture(const QPixmap& value);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FitToPicture();

    QPixmap fPicture;
    bool fAutoSize = false;
};

} // namespace platform
