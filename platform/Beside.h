#pragma once

// Work that can take long (reading a FIFO that has no writer yet, packing a large file) runs on
// a thread of its own, so that the windows keep painting. Meanwhile the program's windows take
// no input, as if the work ran inside the handler that started it: clicks, keys, wheel turns and
// drops are dropped, not queued. A window's close (the window system's close box) still reaches
// it, so that the program can end at once while the work waits.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// Starts work on a new thread and returns at once; done then runs on the user-interface thread
// once the work has returned and the windows take input again, unless context has been destroyed
// meanwhile (then nothing more runs: the thread ends on its own). work must not touch a widget
// and must not throw. A thread still waiting when the program ends is not waited for.
void startBeside(QObject* context, std::function<void()> work, std::function<void()> done);

// The same with a result handed from work to done.
template <class Work, class Done> void runBeside(QObject* context, Work work, Done done) {
    using Result = decltype(work());
    auto result = std::make_shared<std::optional<Result>>();
    startBeside(
        context, [result, work = std::move(work)]() mutable { result->emplace(work()); },
        [result, done = std::move(done)]() mutable { done(std::move(**result)); });
}

// Holds the windows' input as work beside them does, for as long as it lives: for work that the
// user-interface thread does in steps between its events. User-interface thread only.
class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// True while some work started by startBeside runs, or an InputHold lives.
bool workingBeside();

} // namespace platform
