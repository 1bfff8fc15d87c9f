// While one exists, the process can open no further file descriptor: the limit is lowered and every
// descriptor left under it is taken. Destroying it gives them back and restores the limit.
#pragma once

#include <sys/resource.h>

#include <vector>

class NoFileDescriptors {
public:
    NoFileDescriptors();
    ~NoFileDescriptors();
    NoFileDescriptors(const NoFileDescriptors&) = delete;
    NoFileDescriptors& operator=(const NoFileDescriptors&) = delete;

private:
    rlimit fSaved{};
    std::vector<int> fTaken;
};
