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
        // Standard error gets a place to write to, since anything (the font
        // library, Qt) may write diagnostics there. Standard input and output
        // only keep their numbers taken, by a descriptor that can be neither
        // read nor written: reading the text from it, or writing the picture
        // to it, fails as it fails with the descriptor closed (as cat fails).
        // The lowest free number is this one, since those below it are open.
        const int opened = fd == 2 ? ::open("/dev/null", O_WRONLY) : ::open("/dev/null", O_PATH);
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
