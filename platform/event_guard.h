// The one place where a conversion error meets the operator: every event handler is connected
// through runGuarded, so no exception ever crosses Qt's event loop.
#pragma once

#include <utility>

void reportHandlerException();   // shows the message of the exception being handled

template <class Handler>
void runGuarded(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        reportHandlerException();
    }
}

// A slot that runs `handler` guarded: connect(button, &QPushButton::clicked, this, guarded([this]{...}))
template <class Handler>
auto guarded(Handler handler)
{
    return [handler](auto &&...) { runGuarded(handler); };
}
