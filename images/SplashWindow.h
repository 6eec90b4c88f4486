#pragma once
// The start-up splash: a frameless window the size of its picture, centred on
// the primary screen, painting the picture over its whole area. The picture
// belongs to the images cache and outlives the window.
#include <QWidget>

class CSplashWindow : public QWidget {
public:
    explicit CSplashWindow(const QImage* image);
    // Shows the window and lets it paint before the caller goes on.
    void ShowNow();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const QImage* m_image;
};
