// fuzz_photo_record.cpp - any bytes as the photo record the simulated photo
// decoder reads from "zp.wlt": refused, or a picture that encodes back to the
// very same record and enlarges to a BMP file of the fixed size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "photo_format.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    simphoto::SmallImage image;
    if (!simphoto::decodeRecord(data, size, image)) return 0;
    check(size >= simphoto::kRecordSize);
    const simphoto::Record again = simphoto::encodeRecord(image);
    check(std::memcmp(again.data(), data, simphoto::kRecordSize) == 0);
    const std::vector<std::uint8_t> bmp = simphoto::makeBmpFile(simphoto::enlarge(image));
    const std::size_t stride = (simphoto::kWidth * 3 + 3) / 4 * 4;
    check(bmp.size() == 54 + stride * simphoto::kHeight);
    return 0;
}
