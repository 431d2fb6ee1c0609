#pragma once
// Whether a shared-memory object of that name exists now, asked of the
// system directly (the browser itself has no such question). Header only,
// no Qt beyond QString: the core's tests use it too.
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tavlo::testing {

inline bool shareExists(const QString &name)
{
    const int fd = ::shm_open(name.toLocal8Bit().constData(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

}  // namespace tavlo::testing
