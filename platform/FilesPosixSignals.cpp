#include "platform/FilesPosix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Everything a signal handler of the file layer touches, kept here so that it can be checked for
// what a handler may do: atomics and slots made beforehand, no lock, no allocation.
//
// Two copies of this file's tables can live in one process: the program and the window library
// each link the file layer, so each has its own slots and its own handlers' previous actions.
// That is sound only because one copy writes at a time: with windows, every file is written
// through the library's copy (the program's own copy writes only for the command line, which
// never loads the library). A file layer used from both at once would let one copy's SIGBUS
// handler pass a fault in the other's mapping on as not its own.
// The interrupt handlers go to the first copy that writes, as a handler already in place is left
// alone: tests/desktop/interrupt.py fails if that is ever the program's copy in window mode.

namespace platform {

using namespace files;

namespace {

// A page of a mapped file that cannot be had (an I/O error, a file system shut down, a file cut
// short by someone else) stops the process with SIGBUS. While files are mapped, the signal is
// caught: a fault inside one of them puts memory of the process's own over the whole mapping, so
// that the threads writing into it carry on, and marks the file lost, so that it is reported as
// an I/O error instead of being put in place. Faults elsewhere go on as if not caught.
struct MappedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

constexpr int kMappedSlots = 16;
MappedRange mappedRanges[kMappedSlots];
std::mutex mappedLock; // taking and freeing slots, installing and restoring the handler
int mappedInUse = 0;
struct sigaction previousBusAction {};

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (MappedRange& range : mappedRanges) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin <= at && at < end) {
            const int saved = errno;
            void* replaced = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            errno = saved;
            if (replaced != MAP_FAILED) {
                range.lost.store(true, std::memory_order_release);
                return;
            }
            break;
        }
    }
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    // The fault happens again on return, now with the signal's own effect.
    ::signal(SIGBUS, SIG_DFL);
}

} // namespace

// The slot watching [begin, end), or -1 when all are taken (the file is then not mapped).
int files::watchMapped(std::uintptr_t begin, std::uintptr_t end) {
    const std::lock_guard<std::mutex> lock(mappedLock);
    for (int i = 0; i < kMappedSlots; ++i) {
        MappedRange& range = mappedRanges[i];
        if (range.end.load(std::memory_order_relaxed) != 0)
            continue;
        if (mappedInUse == 0) {
            struct sigaction action {};
            action.sa_sigaction = onBusError;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            if (::sigaction(SIGBUS, &action, &previousBusAction) != 0)
                return -1;
        }
        ++mappedInUse;
        range.lost.store(false, std::memory_order_relaxed);
        range.begin.store(begin, std::memory_order_release);
        range.end.store(end, std::memory_order_release);
        return i;
    }
    return -1;
}

// Whether a fault lost the mapping's pages; the slot is free again.
bool files::unwatchMapped(int slot) {
    const std::lock_guard<std::mutex> lock(mappedLock);
    MappedRange& range = mappedRanges[slot];
    const bool lost = range.lost.load(std::memory_order_acquire);
    range.end.store(0, std::memory_order_release);
    range.begin.store(0, std::memory_order_release);
    if (--mappedInUse == 0)
        ::sigaction(SIGBUS, &previousBusAction, nullptr);
    return lost;
}

bool files::mappedLost(int slot) {
    return slot >= 0 && mappedRanges[slot].lost.load(std::memory_order_acquire);
}

namespace {

// A named temporary file would outlive an interrupt that ends the process. While one exists,
// SIGINT, SIGTERM and SIGHUP remove it first and then end the process as the signal would. A
// handler may take no lock and allocate nothing, so the names and their folders are kept in
// slots made beforehand, and the removal is unlinkat(), which is safe there.
struct PendingName {
    std::atomic<bool> taken{false};
    std::atomic<int> folder{-1}; // -1 while the slot holds no name
    char name[32] = {};
};

constexpr int kPendingSlots = 64;
PendingName pendingNames[kPendingSlots];

void removePending() {
    for (PendingName& pending : pendingNames) {
        const int folder = pending.folder.load(std::memory_order_acquire);
        if (folder >= 0)
            ::unlinkat(folder, pending.name, 0);
    }
}

void onInterrupt(int signal) {
    const int saved = errno;
    removePending();
    errno = saved;
    // SA_RESETHAND has put the signal's own action back and SA_NODEFER lets it act at once.
    ::raise(signal);
}

// Only where the signal still has its default action: an ignored one (nohup, a background job)
// stays ignored, and a handler of someone else's stays theirs.
void watchInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = onInterrupt;
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

} // namespace

// Taken before the name is made, so that no moment is left without it; -1 when every slot is
// in use (that file is then not removed on an interrupt).
int files::rememberPending(int folder, const std::string& name) {
    watchInterrupts();
    if (std::size_t(name.size()) >= sizeof PendingName::name)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        PendingName& pending = pendingNames[i];
        bool expected = false;
        if (!pending.taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
            continue;
        std::memcpy(pending.name, name.c_str(), name.size() + 1);
        pending.folder.store(folder, std::memory_order_release);
        return i;
    }
    return -1;
}

void files::forgetPending(int& slot) {
    if (slot < 0)
        return;
    pendingNames[slot].folder.store(-1, std::memory_order_release);
    pendingNames[slot].taken.store(false, std::memory_order_release);
    slot = -1;
}

void prepareFileWrites() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void removePendingTemporaryFiles() {
    removePending();
}

} // namespace platform
