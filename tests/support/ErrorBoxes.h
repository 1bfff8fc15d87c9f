// While one exists, every error box is closed as soon as it shows, after noting its title and text
// (as "title: text") and running WhileShown inside the box's own message loop.
#pragma once

#include <QStringList>
#include <QTimer>

#include <functional>

class ErrorBoxes {
public:
    ErrorBoxes();

    QStringList Shown;
    std::function<void()> WhileShown;

private:
    QTimer fPoll; // the boxes open inside handlers, whenever the handler's message is handled
};
