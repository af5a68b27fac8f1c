#pragma once
// Output files that appear whole or not at all: the bytes go to a temporary file made with O_EXCL in
// the folder of the final name, which is renamed into place only once everything has been written.
// A file that is never committed is removed again, on every way out.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flipreel::exporting {

class OutputFile {
public:
    // Creates the temporary file beside path; throws ExportError when that is impossible.
    explicit OutputFile(std::filesystem::path path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;

    // The temporary file, for libraries that write to a descriptor.
    [[nodiscard]] int fd() const { return fd_; }
    void write(std::span<const std::byte> bytes);
    void write(std::string_view text);
    // Flushes to the disk, closes and renames the file into place; throws ExportError on failure.
    // Returns the number of bytes written.
    std::uintmax_t commit();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    void discard() noexcept;

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Several files that are put in place together once all are written (a numbered series).
class OutputSeries {
public:
    OutputFile& add(std::filesystem::path path);
    // Renames every file into place. Files there before are kept under hidden names until all are
    // in place; when one cannot be, those already renamed are taken out again and the old files
    // put back. Returns the bytes of all files.
    std::uintmax_t commit();
    [[nodiscard]] std::size_t size() const { return files_.size(); }

private:
    std::vector<OutputFile> files_;
};

// Throws RequestError when output names the same file as input (its device and inode, through
// links): writing it would destroy what is being read. what names the input ("the drive").
void refuse_to_overwrite(const std::filesystem::path& output, const std::filesystem::path& input,
                         std::string_view what);

}  // namespace flipreel::exporting
