#include "NoFileDescriptors.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

// A low limit keeps the count taken small whatever the system's own limit is.
NoFileDescriptors::NoFileDescriptors() {
    getrlimit(RLIMIT_NOFILE, &fSaved);
    rlimit low = fSaved;
    low.rlim_cur = std::min<rlim_t>(fSaved.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &low);
    fTaken.reserve(low.rlim_cur);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fTaken.push_back(fd);
}

NoFileDescriptors::~NoFileDescriptors() {
    for (int fd : fTaken)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &fSaved);
}
