#include "platform/Beside.h"

#include <QCoreApplication>
#include <QEvent>

#include <mutex>
#include <thread>

namespace platform {

namespace {

// Eats the user's input for every object of the program while some work runs beside it.
class InputBlock final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ToolTip: return true;
        default: return QObject::eventFilter(watched, event);
        }
    }
};

// How many works run; the block is installed while there is one. User-interface thread only.
int& worksRunning() {
    static int count = 0;
    return count;
}

InputBlock& inputBlock() {
    static InputBlock* block = new InputBlock; // lives as long as the program, like qApp's filters
    return *block;
}

void blockInput() {
    if (worksRunning()++ == 0 && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(&inputBlock());
}

void unblockInput() {
    if (--worksRunning() == 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(&inputBlock());
}

// What the work's thread shares with the user-interface thread.
struct Shared {
    std::mutex mutex;
    bool receiverGone = false; // under mutex
};

// Lives on the user-interface thread as a child of the context; the finished work is posted to
// it, so the post is dropped with it when the context goes first.
class Receiver final : public QObject {
public:
    Receiver(QObject* context, std::function<void()> done, std::shared_ptr<Shared> shared)
        : QObject(context), done_(std::move(done)), shared_(std::move(shared)) {
        blockInput();
    }

    ~Receiver() override {
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->receiverGone = true;
        }
        release();
    }

    void finish() {
        release();
        std::function<void()> done = std::move(done_);
        deleteLater();
        done();
    }

private:
    void release() {
        if (blocking_) {
            blocking_ = false;
            unblockInput();
        }
    }

    std::function<void()> done_; // destroyed on this thread, whatever it holds
    std::shared_ptr<Shared> shared_;
    bool blocking_ = true;
};

} // namespace

void startBeside(QObject* context, std::function<void()> work, std::function<void()> done) {
    auto shared = std::make_shared<Shared>();
    auto* receiver = new Receiver(context, std::move(done), shared);
    // Detached: a thread that waits for a FIFO's other end must not hold up the program's end.
    std::thread([work = std::move(work), shared, receiver]() mutable {
        work();
        work = nullptr;
        const std::lock_guard lock(shared->mutex);
        if (!shared->receiverGone)
            QMetaObject::invokeMethod(
                receiver, [receiver] { receiver->finish(); }, Qt::QueuedConnection);
    }).detach();
}

InputHold::InputHold() {
    blockInput();
}

InputHold::~InputHold() {
    unblockInput();
}

bool workingBeside() {
    return worksRunning() > 0;
}

} // namespace platform
