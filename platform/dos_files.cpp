#include "platform/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

// Placeholder until the file services land: every call fails.
namespace platform {

struct DosFiles::Impl {
    int directory = -1;
};

DosFiles::DosFiles() : DosFiles(".") {}
DosFiles::DosFiles(const std::string& host_directory) : m_impl(std::make_unique<Impl>()) {
    m_impl->directory = ::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
DosFiles::~DosFiles() {
    if (m_impl->directory >= 0) ::close(m_impl->directory);
}
DosStatus DosFiles::find_first(std::string_view, uint8_t, std::span<uint8_t>) {
    return {DosError::NoMoreFiles};
}
DosStatus DosFiles::find_next(std::span<uint8_t>) { return {DosError::NoMoreFiles}; }
DosResult<uint16_t> DosFiles::open(std::string_view, uint8_t) {
    return DosResult<uint16_t>::failure(DosError::FileNotFound);
}
DosResult<uint16_t> DosFiles::read(uint16_t, std::span<uint8_t>) {
    return DosResult<uint16_t>::failure(DosError::InvalidHandle);
}
DosResult<uint16_t> DosFiles::write(uint16_t, std::span<const uint8_t>) {
    return DosResult<uint16_t>::failure(DosError::InvalidHandle);
}
DosResult<uint32_t> DosFiles::seek(uint16_t, SeekMethod, int32_t) {
    return DosResult<uint32_t>::failure(DosError::InvalidHandle);
}
DosStatus DosFiles::close(uint16_t) { return {DosError::InvalidHandle}; }
DosStatus DosFiles::remove(std::string_view) { return {DosError::FileNotFound}; }
DosResult<FileDateTime> DosFiles::get_date_time(uint16_t) {
    return DosResult<FileDateTime>::failure(DosError::InvalidHandle);
}
DosStatus DosFiles::commit(uint16_t) { return {DosError::InvalidHandle}; }
std::string DosFiles::current_directory() const { return ""; }
void DosFiles::inject_fault(FileOp, int, FaultKind) {}

}  // namespace platform
