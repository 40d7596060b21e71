#pragma once
// Holds the main view at the main window's size while the window is still
// the small launch window, so that the page is laid out once, at the size it
// is seen at (an editor that sizes its drawing at the start keeps the whole
// window); the launch screen covers the part the launch window shows. Once
// the main window has taken over, the view fills the frame.

#include <QWidget>

class MainSizeFrame : public QWidget {
public:
    explicit MainSizeFrame(QWidget* content, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _fit();

    QWidget* _content;
    bool _fitPending = false;
};
