// A file system of one file, "data", whose reads fail with an I/O error from a given offset on,
// served from user space through the kernel's /dev/fuse, so that a read fails as on a disk with
// a bad sector: the failure comes from the kernel, not from our own code.
//
// failing_input_fs FOLDER SIZE FAIL_FROM COMMAND ARGS...
// mounts it on FOLDER (root only), runs COMMAND, unmounts and exits with the command's status;
// 77 when no such file system can be mounted here.

#include <linux/fuse.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The kernel fixes the number of the root node; kData may be another nonzero number, because the
// lookup reply hands it out and the kernel then sends it back as the nodeid of later requests.
constexpr std::uint64_t kRoot = FUSE_ROOT_ID;
constexpr std::uint64_t kData = 2;

// Both are set in main before the server thread starts and not changed afterwards, so serve reads
// them without a lock.
std::uint64_t fileSize = 0;
std::uint64_t failFrom = 0;

fuse_attr attributesOf(std::uint64_t node) {
    fuse_attr attr{};
    attr.ino = node;
    attr.nlink = 1;
    attr.blksize = 4096;
    if (node == kRoot) {
        // The modes carry the file type in octal: 040000 marks a directory, 0100000 a regular
        // file, here readable but not writable.
        attr.mode = 040755;
    } else {
        attr.mode = 0100444;
        attr.size = fileSize;
        // Blocks are counted in units of 512 bytes, rounded up: 1000 bytes give 1511 / 512 = 2.
        attr.blocks = (fileSize + 511) / 512;
    }
    return attr;
}

// Takes a positive errno value, or 0 for success, and negates it for the protocol. A body is sent
// only on success. Header and body go out in a single write, because the kernel takes each write
// to the device as one whole reply and matches it to its request by unique.
void reply(int device, std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + (error == 0 ? size : 0));
    header.error = -error;
    header.unique = unique;
    std::vector<char> message(header.len);
    std::memcpy(message.data(), &header, sizeof header);
    if (error == 0 && size != 0)
        std::memcpy(message.data() + sizeof header, body, size);
    (void)!::write(device, message.data(), message.size());
}

// Answers requests until the file system is unmounted.
void serve(int device) {
    // The kernel refuses a read whose buffer could not hold the largest request, so this must stay
    // above max_write plus the headers; 1 MiB on top of the minimum leaves ample room for the 64
    // KiB announced below.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (std::size_t(1) << 20));
    for (;;) {
        const ssize_t got = ::read(device, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < static_cast<ssize_t>(sizeof(fuse_in_header)))
            return; // ENODEV: unmounted
        const auto& in = *reinterpret_cast<const fuse_in_header*>(buffer.data());
        const char* arguments = buffer.data() + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            const auto& init = *reinterpret_cast<const fuse_init_in*>(arguments);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            // The lower of the two minor versions is agreed on, so neither side uses messages the
            // other does not know.
            out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.max_write = 1 << 16;
            reply(device, in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_LOOKUP: {
            // The argument of a lookup is the name, ended by a zero byte. The validity times in
            // the reply stay zero, so the kernel does not keep the entry and asks again.
            if (in.nodeid != kRoot || std::strcmp(arguments, "data") != 0) {
                reply(device, in.unique, ENOENT);
                break;
            }
            fuse_entry_out out{};
            out.nodeid = kData;
            out.attr = attributesOf(kData);
            reply(device, in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            out.attr = attributesOf(in.nodeid);
            reply(device, in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_OPEN: {
            fuse_open_out out{};
            out.open_flags = FOPEN_DIRECT_IO; // every read reaches us
            reply(device, in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_READ: {
            const auto& read = *reinterpret_cast<const fuse_read_in*>(arguments);
            // A request that straddles failFrom fails as a whole. With SIZE 10000 and FAIL_FROM
            // 5000, 4096 bytes at 0 end at 4096 and succeed; the same at 4096 end at 8192 and give
            // EIO, even though the bytes up to 4999 lie before the failing part. With FAIL_FROM at
            // or above SIZE no read fails.
            const std::uint64_t end = std::min<std::uint64_t>(fileSize, read.offset + read.size);
            if (end > failFrom) {
                reply(device, in.unique, EIO);
                break;
            }
            // An offset at or past the end gives an empty reply, which the reader sees as end of
            // file; the test also keeps the unsigned subtraction from wrapping.
            std::vector<char> data(end > read.offset ? end - read.offset : 0);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<char>('a' + (read.offset + i) % 26);
            reply(device, in.unique, 0, data.data(), data.size());
            break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: break; // no answer expected
        case FUSE_FLUSH:
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR: reply(device, in.unique, 0); break;
        case FUSE_DESTROY: reply(device, in.unique, 0); return;
        // A caller waits until its request is answered, so operations not handled here still need
        // a reply.
        default: reply(device, in.unique, ENOSYS); break;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE FAIL_FROM COMMAND ARGS...\n", argv[0]);
        return 2;
    }
    const char* folder = argv[1];
    // Text that is not a number counts as 0.
    fileSize = std::strtoull(argv[2], nullptr, 10);
    failFrom = std::strtoull(argv[3], nullptr, 10);
    // Close-on-exec keeps the command from inheriting the device; only this process holds it.
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0)
        return 77;
    // The kernel finds the connection through the descriptor number in the options; rootmode is
    // octal and says that the root is a directory.
    const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("failing", folder, "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return 77;
    // The server must run before the command does, since calls into the folder block until they
    // are answered. It stays in this process: fork copies only the calling thread, so the child
    // goes straight to exec.
    std::thread server(serve, device);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[4], argv + 4);
        // Reached only when exec fails. _exit skips the exit handlers and the stdio buffers copied
        // from the parent.
        _exit(127);
    }
    int status = 0;
    // Waits again when a signal interrupts the wait; skipped when fork failed and child is -1.
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::umount2(folder, MNT_DETACH);
    // The unmount has to come first: it makes the read in serve fail, which ends the thread.
    server.join();
    // A command that was killed by a signal, or could not be forked, counts as 1.
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
