// SPDX-License-Identifier: MIT
// What both programs do first: the standard descriptors, the write signals.
#include "base/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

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

void ignoreWriteSignals() noexcept
{
    static const bool done = [] {
        for (const int s : {SIGXFSZ, SIGPIPE}) {
            struct sigaction old {};
            if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
                std::signal(s, SIG_IGN);
        }
        return true;
    }();
    (void)done;
}

}  // namespace mira
