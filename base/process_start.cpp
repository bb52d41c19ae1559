// SPDX-License-Identifier: MIT
// Standard descriptors 0–2 opened on /dev/null when a program starts with one closed.
#include "base/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mira {

void openMissingStandardDescriptors() noexcept
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number is this one, since those below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace mira
