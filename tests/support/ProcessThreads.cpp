/*
 * Reads thread ids from the directory names procfs gives each task.
 */
#include "ProcessThreads.h"

#include <filesystem>
#include <string>

std::set<int> ProcessThreads() {
    std::set<int> threads;
    // Threads starting or ending during the walk may or may not be listed.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(std::stoi(task.path().filename().string()));
    return threads;
}
