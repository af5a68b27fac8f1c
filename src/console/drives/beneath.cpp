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

int fail(int error) {
    errno = error;
    return -1;
}

// The folders of the walk, from the directory down, each held by a descriptor (O_PATH): a
// component is looked up in the folder its parent's descriptor holds, so that a folder renamed or
// swapped for a link meanwhile cannot lead the walk anywhere its checks did not go.
class FolderChain {
public:
    explicit FolderChain(int directory_fd) : directory_fd_(directory_fd) {}
    ~FolderChain() {
        for (const int fd : folders_) ::close(fd);
    }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    [[nodiscard]] int innermost() const { return folders_.empty() ? directory_fd_ : folders_.back(); }
    [[nodiscard]] bool at_top() const { return folders_.empty(); }
    void enter(int folder_fd) { folders_.push_back(folder_fd); }
    void leave() {
        ::close(folders_.back());
        folders_.pop_back();
    }

private:
    int directory_fd_;
    std::vector<int> folders_;
};

// The text of the link that fd (O_PATH | O_NOFOLLOW) holds.
int read_link(int fd, std::string& target) {
    std::array<char, 4096> text{};
    const ssize_t length = ::readlinkat(fd, "", text.data(), text.size());
    if (length < 0) return -1;
    if (static_cast<std::size_t>(length) >= text.size()) return fail(ENAMETOOLONG);
    target.assign(text.data(), static_cast<std::size_t>(length));
    return 0;
}

// The walk: every component looked up in its parent's descriptor with no link followed by the
// system; a link is read and its text walked in its place, ".." goes back up the chain (never above
// the directory). The last component is opened with the caller's flags from its parent's
// descriptor, again without following a link.
int open_by_walking(int directory_fd, const std::string& name, int flags) {
    if (name.empty()) return fail(ENOENT);
    if (name.front() == '/') return fail(EXDEV);
    std::deque<std::string> pending;
    push_components(pending, name);
    FolderChain chain(directory_fd);
    int links = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.front());
        pending.pop_front();
        if (component == ".") continue;
        if (component == "..") {
            if (chain.at_top()) return fail(EXDEV);
            chain.leave();
            continue;
        }
        const bool last = pending.empty();
        int refused = 0;
        if (last && (flags & O_PATH) == 0) {
            // The common case at one call: a file that is no link opens at once.
            const int fd = ::openat(chain.innermost(), component.c_str(), flags | O_NOFOLLOW);
            if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) return fd;
            refused = errno;
        }
        const int fd = ::openat(chain.innermost(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return -1;
        }
        if (S_ISLNK(info.st_mode)) {
            std::string target;
            const int read = read_link(fd, target);
            ::close(fd);
            if (read != 0) return -1;
            if (++links > max_links) return fail(ELOOP);
            if (target.empty()) return fail(ENOENT);
            if (target.front() == '/') return fail(EXDEV);
            push_components(pending, target);
        } else if (S_ISDIR(info.st_mode)) {
            chain.enter(fd);
        } else if (!last) {
            ::close(fd);
            return fail(ENOTDIR);
        } else {
            // The last component, looked at through fd: what the caller asked for opened from it.
            if ((flags & O_PATH) != 0) return fd;
            ::close(fd);
            return fail(refused);  // not a link: the open above refused it for what it is
        }
    }
    // The name ended on a folder (or on the directory itself): opened from its own descriptor.
    return ::openat(chain.innermost(), ".", flags);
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
#else
    (void)check;  // only the walk is there
#endif
    return open_by_walking(directory_fd, name, flags);
}

}  // namespace flipreel
