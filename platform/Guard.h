// Wraps an event handler so that an error escaping it is shown in the
// application's standard error message and the event loop goes on.
#pragma once

#include <exception>
#include <utility>

#include "Dialogs.h"

// Args are the signal's argument types the handler takes.
template <typename... Args, typename F>
auto Guard(Dialogs& dialogs, F f) {
    return [&dialogs, f = std::move(f)](Args... args) {
        try {
            f(args...);
        } catch (const std::exception& e) {
            dialogs.error(e.what());
        }
    };
}
