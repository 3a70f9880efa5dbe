// Wraps an event handler so that an error escaping it is shown in the
// application's standard error message and the event loop goes on. The
// reporter is anything with `error(text)`: the window's Dialogs or the
// service's Notifier.
#pragma once

#include <exception>
#include <utility>

// Args are the signal's argument types the handler takes.
template <typename... Args, typename Reporter, typename F>
auto Guard(Reporter& reporter, F f) {
    return [&reporter, f = std::move(f)](Args... args) {
        try {
            f(args...);
        } catch (const std::exception& e) {
            reporter.error(e.what());
        }
    };
}
