// The threads this process has now, by id, as /proc/self/task lists them.
#pragma once

#include <set>

std::set<int> ProcessThreads();
