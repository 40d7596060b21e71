#pragma once
// Answers every message box that shows while the object lives and keeps its
// text: a page's alert runs a dialog of its own event loop, which a test
// cannot wait inside.

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <vector>

class MessageBoxes : public QObject {
public:
    MessageBoxes() {
        connect(&_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible()) continue;
                texts.push_back(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        _timer.start(50);
    }

    std::vector<QString> texts;

private:
    QTimer _timer;
};
