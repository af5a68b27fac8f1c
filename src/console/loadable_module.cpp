/*
 * Builds the list of paths where a module file may lie, and opens one given path with dlopen,
 * passing on the loader's reason when that fails.
 */
#include "console/loadable_module.hpp"

#include <dlfcn.h>

#include <system_error>

#ifndef FLIPREEL_MODULE_DIR
#error "FLIPREEL_MODULE_DIR names the directory the modules are installed to"
#endif

namespace flipreel {

std::vector<std::filesystem::path> module_search_paths(std::string_view file_name) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) paths.push_back(self.parent_path() / file_name);
    const std::filesystem::path installed = std::filesystem::path(FLIPREEL_MODULE_DIR) / file_name;
    // A program that itself lies in the module directory would otherwise list the same path twice.
    if (paths.empty() || paths.front() != installed) paths.push_back(installed);
    return paths;
}

void* open_module(const std::filesystem::path& path, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message once read, so the result is kept for both uses.
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : path.string() + ": cannot be opened";
    }
    return handle;
}

}  // namespace flipreel
