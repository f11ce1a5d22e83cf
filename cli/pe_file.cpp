// pe_file.cpp - the PE reader: DOS header, "PE\0\0", file header, optional
// header's export directory entry, section table, export name table.
#include "pe_file.h"

#include <algorithm>

namespace idcard {
namespace {

// Bounds for what a sound file holds; beyond them the file is refused rather
// than read at length.
constexpr std::uint32_t kMaxSections = 96;      // the loader's own limit
constexpr std::uint32_t kMaxExportNames = 65536;
constexpr std::size_t kMaxNameLength = 4096;

// A view of the caller's bytes, which must outlive it. u16 and u32 read little-endian and check
// nothing: has() must have accepted the range first. name() does its own checking.
class Bytes {
public:
    Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    bool has(std::uint64_t offset, std::uint64_t length) const {
        // Subtracting after the first test avoids a sum that could wrap. With 100 bytes, offset 96
        // and length 8, the test is 8 <= 4, so false.
        return offset <= size_ && length <= size_ - offset;
    }
    std::uint16_t u16(std::uint64_t at) const {
        return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
    }
    std::uint32_t u32(std::uint64_t at) const {
        return static_cast<std::uint32_t>(data_[at]) | (static_cast<std::uint32_t>(data_[at + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[at + 2]) << 16) | (static_cast<std::uint32_t>(data_[at + 3]) << 24);
    }
    // A zero-terminated name at `at`, at most kMaxNameLength long; false when
    // it runs past the end or past that length.
    bool name(std::uint64_t at, std::string* out) const {
        for (std::uint64_t i = at; i < size_ && i - at <= kMaxNameLength; ++i)
            if (data_[i] == 0) {
                out->assign(reinterpret_cast<const char*>(data_ + at), static_cast<std::size_t>(i - at));
                return true;
            }
        return false;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// The file offset of a relative virtual address, through the section that
// holds it in its file data; false when none does.
bool fileOffset(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t* offset) {
    for (const Section& s : sections) {
        // The larger size decides which section owns the address, and rawSize then decides whether
        // the file has bytes for it. Take a section at 0x1000 with virtualSize 0x300, rawSize
        // 0x200 and rawOffset 0x400: 0x1010 maps to 0x410, while 0x1250 belongs to it but has no
        // file data. The offset may still lie past the end of the file, so callers check it.
        const std::uint64_t span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - static_cast<std::uint64_t>(s.virtualAddress) < span) {
            const std::uint64_t into = rva - static_cast<std::uint64_t>(s.virtualAddress);
            if (into >= s.rawSize) return false;  // in memory only (uninitialised data)
            *offset = s.rawOffset + into;
            return true;
        }
    }
    return false;
}

// Works on a copy that keeps the machine and dll flag read so far. It must reset valid and the
// names, because the export steps fail after valid was set and some names were stored.
PeFile fail(PeFile pe, const char* why) {
    pe.valid = false;
    pe.error = why;
    pe.exportNames.clear();
    return pe;
}

}  // namespace

bool PeFile::exports(const std::string& name) const {
    // A case-sensitive linear search, so it does not depend on the names being sorted.
    return std::find(exportNames.begin(), exportNames.end(), name) != exportNames.end();
}

// Walks the headers in file order, each step checking a range with has() before reading it. Any
// failure returns through fail(), so one bad export name makes the whole file invalid.
PeFile readPeFile(const unsigned char* data, std::size_t size) {
    PeFile pe;
    const Bytes b(data, size);
    if (!b.has(0, 64) || b.u16(0) != 0x5a4d) return fail(pe, "not a Windows program or DLL (no MZ header)");
    const std::uint32_t nt = b.u32(60);
    // The 24 bytes are the 4-byte signature and the 20-byte file header that follows it.
    if (!b.has(nt, 24) || b.u32(nt) != 0x00004550) return fail(pe, "not a Windows program or DLL (no PE header)");
    pe.machine = b.u16(nt + 4);
    const std::uint32_t sectionCount = b.u16(nt + 6);
    const std::uint32_t optionalSize = b.u16(nt + 20);
    pe.dll = (b.u16(nt + 22) & 0x2000) != 0;

    // Widened to 64 bits so that adding to a huge header offset cannot wrap.
    const std::uint64_t optional = static_cast<std::uint64_t>(nt) + 24;
    if (!b.has(optional, optionalSize) || optionalSize < 2) return fail(pe, "truncated optional header");
    const std::uint16_t magic = b.u16(optional);
    std::uint64_t directories = 0;  // offset of the data directories within the optional header
    // 0x10b is PE32 and 0x20b is PE32+, whose wider fields push the directories 16 bytes further
    // on.
    if (magic == 0x10b) directories = 96;
    else if (magic == 0x20b) directories = 112;
    else return fail(pe, "unknown optional header kind");
    if (optionalSize < directories) return fail(pe, "truncated optional header");
    // The directory count is the last 4-byte field before the directories themselves.
    const std::uint32_t directoryCount = b.u32(optional + directories - 4);
    std::uint32_t exportRva = 0;
    // The export directory is the first entry, 8 bytes of address and size. If the header has no
    // room for it, the address stays 0 and the file counts as exporting nothing.
    if (directoryCount >= 1 && optionalSize >= directories + 8) exportRva = b.u32(optional + directories);

    if (sectionCount > kMaxSections) return fail(pe, "too many sections");
    // The section table starts where the declared optional header size ends, not at a fixed place.
    const std::uint64_t table = optional + optionalSize;
    if (!b.has(table, static_cast<std::uint64_t>(sectionCount) * 40)) return fail(pe, "truncated section table");
    std::vector<Section> sections;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t at = table + static_cast<std::uint64_t>(i) * 40;
        // The file stores the virtual size (at 8) before the virtual address (at 12); the reads
        // are swapped to match the order of Section's fields.
        sections.push_back({b.u32(at + 12), b.u32(at + 8), b.u32(at + 16), b.u32(at + 20)});
    }
    pe.valid = true;
    if (exportRva == 0) return pe;  // exports nothing

    std::uint64_t directory = 0;
    if (!fileOffset(sections, exportRva, &directory) || !b.has(directory, 40))
        return fail(pe, "export directory outside the file");
    const std::uint32_t nameCount = b.u32(directory + 24);
    const std::uint32_t namesRva = b.u32(directory + 32);
    if (nameCount > kMaxExportNames) return fail(pe, "too many export names");
    // A DLL can export by ordinal alone; it is valid, with no names.
    if (nameCount == 0) return pe;
    std::uint64_t names = 0;
    if (!fileOffset(sections, namesRva, &names) || !b.has(names, static_cast<std::uint64_t>(nameCount) * 4))
        return fail(pe, "export name table outside the file");
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        std::uint64_t at = 0;
        std::string name;
        // Each table entry is a 4-byte address that needs its own mapping, as the name may lie in
        // another section than the table.
        if (!fileOffset(sections, b.u32(names + static_cast<std::uint64_t>(i) * 4), &at) || !b.name(at, &name))
            return fail(pe, "export name outside the file");
        pe.exportNames.push_back(std::move(name));
    }
    return pe;
}

std::string peMachineBitness(std::uint16_t machine) {
    switch (machine) {
        case kPeMachineI386: return "32-bit";
        case kPeMachineAmd64: return "64-bit";
        case kPeMachineArm64: return "ARM64";
        default: return std::string();
    }
}

}  // namespace idcard
