/*
 * Judges from the file system, without changing it, whether a picture can be put at a path: first
 * the folder, then whatever already bears the name. The first obstacle found is returned as a
 * message.
 */
#include "host/window/screenshot_target.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace flipreel {

std::optional<std::string> screenshot_target_problem(const std::filesystem::path& path) {
    const auto problem = [&path](const std::string& why) {
        return "cannot write the screenshot to " + path.string() + ": " + why;
    };
    if (path.empty() || !path.has_filename()) return problem("no file name");
    // A bare name such as "shot.png" has an empty parent, so the current folder is checked
    // instead.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return problem("the folder " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return problem(folder.string() + " is not a folder");
    // Creating a file in a folder, or renaming one there, takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return problem("the folder " + folder.string() + ": " + std::strerror(errno));
    }
    // lstat looks at a symbolic link itself, where stat would report its target. ENOENT means that
    // the name is free.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return problem(std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) return problem("it is a symbolic link");
    if (S_ISDIR(info.st_mode)) return problem("it is a folder");
    if (!S_ISREG(info.st_mode)) return problem("it is not a regular file");
    // No write permission for anyone means read-only, for the superuser too.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
        return problem("it is read-only");
    }
    return std::nullopt;
}

}  // namespace flipreel
