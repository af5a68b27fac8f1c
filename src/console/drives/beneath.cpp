#include "console/drives/beneath.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define FLIPREEL_HAVE_OPENAT2 1
#endif

namespace flipreel {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int max_links = 40;

void push_components(std::deque<std::string>& queue, std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    queue.insert(queue.begin(), parts.begin(), parts.end());
}

std::string joined(const std::vector<std::string>& components) {
    if (components.empty()) return ".";
    std::string path;
    for (const std::string& component : components) {
        if (!path.empty()) path += '/';
        path += component;
    }
    return path;
}

int fail(int error) {
    errno = error;
    return -1;
}

// The walk: resolves every component below the directory, expanding links in place, and opens
// the result with no link left to follow.
int open_by_walking(int directory_fd, const std::string& name, int flags) {
    if (name.empty()) return fail(ENOENT);
    if (name.front() == '/') return fail(EXDEV);
    std::deque<std::string> pending;
    push_components(pending, name);
    std::vector<std::string> resolved;
    int links = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.front());
        pending.pop_front();
        if (component == ".") continue;
        if (component == "..") {
            if (resolved.empty()) return fail(EXDEV);
            resolved.pop_back();
            continue;
        }
        resolved.push_back(component);
        const std::string path = joined(resolved);
        struct stat info {};
        if (::fstatat(directory_fd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (S_ISLNK(info.st_mode)) {
            if (++links > max_links) return fail(ELOOP);
            std::array<char, 4096> target{};
            const ssize_t length = ::readlinkat(directory_fd, path.c_str(), target.data(), target.size());
            if (length < 0) return -1;
            if (static_cast<std::size_t>(length) >= target.size()) return fail(ENAMETOOLONG);
            const std::string_view link(target.data(), static_cast<std::size_t>(length));
            if (link.empty()) return fail(ENOENT);
            if (link.front() == '/') return fail(EXDEV);
            resolved.pop_back();
            push_components(pending, link);
        } else if (!pending.empty() && !S_ISDIR(info.st_mode)) {
            return fail(ENOTDIR);
        }
    }
    return ::openat(directory_fd, joined(resolved).c_str(), flags | O_NOFOLLOW);
}

#ifdef FLIPREEL_HAVE_OPENAT2
// -1 with errno ENOSYS where the kernel (or a sandbox's system call filter) has no openat2.
int open_by_kernel(int directory_fd, const std::string& name, int flags) {
    open_how how{};
    how.flags = static_cast<__u64>(static_cast<unsigned int>(flags));
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, directory_fd, name.c_str(), &how, sizeof how);
    return static_cast<int>(fd);
}
#endif

}  // namespace

int open_beneath(int directory_fd, const std::string& name, int flags, BeneathCheck check) {
#ifdef FLIPREEL_HAVE_OPENAT2
    if (check == BeneathCheck::kernel_if_available) {
        const int fd = open_by_kernel(directory_fd, name, flags);
        // EPERM: a system call filter that refuses calls it does not know.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return fd;
    }
#endif
    return open_by_walking(directory_fd, name, flags);
}

}  // namespace flipreel
