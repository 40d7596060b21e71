#include "desktop/main_size_frame.h"

#include <utility>

#include "desktop/window_helper.h"

MainSizeFrame::MainSizeFrame(QWidget* content, QWidget* parent) : QWidget(parent), _content(content) {
    content->setParent(this);
    _fit();
}

void MainSizeFrame::resizeEvent(QResizeEvent*) {
    if (!WindowHelper::restored()) return _fit();
    // The main window takes its size and then its kept place in one go: the
    // page follows once, to where the window ends up.
    if (std::exchange(_fitPending, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _fitPending = false;
            _fit();
        },
        Qt::QueuedConnection);
}

void MainSizeFrame::_fit() {
    const QSize size = WindowHelper::restored() ? this->size() : WindowHelper::mainSize().expandedTo(this->size());
    _content->setGeometry(QRect(QPoint(), size));
}
