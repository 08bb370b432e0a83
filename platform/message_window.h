// A MessageWindow for the device library that turns each post() into a Qt event delivered on
// the thread of its QObject, in posting order, also while a modal dialog runs its own loop.
#pragma once

#include "mx7730.h"

#include <QObject>
#include <functional>

class QtMessageWindow : public QObject {
public:
    using Handler = std::function<void(uint32_t message, intptr_t wParam, intptr_t lParam)>;

    explicit QtMessageWindow(Handler handler, QObject *parent = nullptr);
    ~QtMessageWindow() override;

    // What the library is given; valid as long as this object lives.
    MessageWindow *window() { return &m_window.base; }

protected:
    bool event(QEvent *event) override;

private:
    struct Bridge {
        MessageWindow base;       // first, so a MessageWindow* is a Bridge*
        QtMessageWindow *owner;
    };
    static void post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam);

    Bridge m_window;
    Handler m_handler;
};
