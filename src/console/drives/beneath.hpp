#pragma once
// Opening a name inside a directory so that nothing outside it can be reached: a symbolic link is
// followed only while its target, taken relative to where the link lies, stays inside the
// directory; absolute links, and links or ".." that climb above the directory, are refused.
// The kernel does this itself (openat2 with RESOLVE_BENEATH) where it can; elsewhere the same
// rule is applied by walking the name one component and one link at a time, each component looked
// up in the descriptor of the folder before it, so that nothing renamed meanwhile can redirect it.

#include <string>

namespace flipreel {

enum class BeneathCheck {
    kernel_if_available,  // openat2 where the kernel has it, else the walk
    walk,                 // always the walk (for kernels without openat2, and for tests)
};

// openat(directory_fd, name, flags) under the rule above: a descriptor, or -1 with errno set
// (EXDEV when the name or a link would leave the directory, ELOOP after too many links).
int open_beneath(int directory_fd, const std::string& name, int flags,
                 BeneathCheck check = BeneathCheck::kernel_if_available);

}  // namespace flipreel
