// A library planted where a program is started: its constructor leaves a marker file.
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void leaveMarker() {
    const int fd = open(PLANTED_MARKER, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        close(fd);
}
