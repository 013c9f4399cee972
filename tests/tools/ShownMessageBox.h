#pragma once
// A message box as the program shows it over its window, answered as a person would once it is up,
// with a picture of the window and the box on it.
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

struct ShownMessageBox
{
    QString text;
    QString caption;
    // Null when no box came up.
    QImage screen;
};

// Runs `press` on the user-interface thread with real boxes over `window`, and tells the first box
// that came up before it returned.
inline ShownMessageBox AnswerTheMessageBox(CWnd& window, const std::function<void()>& press)
{
    const MessageBoxHandler savedBoxes = SetMessageBoxHandler(nullptr);
    const CaptionedMessageBoxHandler savedCaptioned = SetCaptionedMessageBoxHandler({});
    InstallMessageBoxes(&window);
    ShownMessageBox shown;
    auto* answer = new QTimer;
    QObject::connect(answer, &QTimer::timeout,
                     [&, answer]
                     {
                         auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         if (box == nullptr || !box->isVisible())
                             return;
                         answer->stop();
                         answer->deleteLater();
                         shown.text = box->text();
                         shown.caption = box->windowTitle();
                         shown.screen = window.GetWidget()->grab().toImage();
                         const QImage boxImage = box->grab().toImage();
                         QPainter(&shown.screen)
                             .drawImage((shown.screen.width() - boxImage.width()) / 2,
                                        (shown.screen.height() - boxImage.height()) / 2, boxImage);
                         box->accept();
                     });
    answer->start(5);
    press();
    // A press that showed no box leaves the timer to go with the next posted events.
    if (shown.screen.isNull())
    {
        answer->stop();
        answer->deleteLater();
    }
    InstallMessageBoxes(nullptr);
    SetCaptionedMessageBoxHandler(savedCaptioned);
    SetMessageBoxHandler(savedBoxes);
    return shown;
}
