// get_bmp.cpp - GetBmp of the simulated WltRS.dll: decodes a photo record
// file of the simulator's compact format into a 102 x 126 24-bit BMP beside
// it.
//
// Results: 1 decoded and written; -1 the file cannot be read; -2 it is not a
// 1024-byte record of this format (nothing written); -3 the bitmap cannot be
// written; -4 a null path or a mode other than 1 and 2; -5 internal error.
// Both modes decode the same way. A scripted delay (SimBmpSetDelay) is waited
// before anything else, outside the lock, and every call is timed.
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "bmp_path.h"
#include "call_timing.h"
#include "fpu_change.h"
#include "photo_format.h"
#include "vendor_api.h"
#include "wlt_state.h"

extern "C" int __stdcall GetBmp(const char* path, int mode);
static_assert(std::is_same<decltype(&GetBmp), PFN_GetBmp>::value, "GetBmp keeps the caller's type");

namespace {

enum { kCannotRead = -1, kNotAPhoto = -2, kCannotWrite = -3, kBadArgument = -4, kInternalError = -5 };

// A test's own picture, written beside the record file.
int writeFixed(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(simwlt::bmpPathFor(path).c_str(), "wb");
    if (out == nullptr)
        return kCannotWrite;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    return written && closed ? 1 : kCannotWrite;
}

int decodeFile(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return kCannotRead;
    // One byte more than a record, to tell a longer file from a record.
    std::vector<std::uint8_t> record(simphoto::kRecordSize + 1);
    const std::size_t got = std::fread(record.data(), 1, record.size(), in);
    std::fclose(in);
    simphoto::SmallImage image;
    if (got != simphoto::kRecordSize || !simphoto::decodeRecord(record.data(), got, image))
        return kNotAPhoto;

    const std::vector<std::uint8_t> bmp = simphoto::makeBmpFile(simphoto::enlarge(image));
    std::FILE* out = std::fopen(simwlt::bmpPathFor(path).c_str(), "wb");
    if (out == nullptr)
        return kCannotWrite;
    const bool written = std::fwrite(bmp.data(), 1, bmp.size(), out) == bmp.size();
    const bool closed = std::fclose(out) == 0;
    return written && closed ? 1 : kCannotWrite;
}

}  // namespace

extern "C" int __stdcall GetBmp(const char* path, int mode) {
    const simtiming::TimedCall timed("GetBmp");
    try {
        simwlt::Lock lock;
        simwlt::State& s = lock.state();
        int result;
        if ((mode == 1 || mode == 2) && s.forced[mode])
            result = s.forcedResult[mode];
        else if (path == nullptr || (mode != 1 && mode != 2))
            result = kBadArgument;
        else if (s.fixedOutput)
            result = writeFixed(path, s.output);
        else
            result = decodeFile(path);
        simwlt::logCall(s, "GetBmp(" + std::string(path ? path : "<null>") + "," + std::to_string(mode) +
                               ")=" + std::to_string(result));
        if (s.fpuChange)
            simfpu::changeCallersFpu();
        return result;
    } catch (...) {
        return kInternalError;
    }
}
