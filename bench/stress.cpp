// stress.cpp - many host threads fetch the joined record (index 20) and the
// photo while the polling worker reads one card after the other: every
// record must be wholly one of the two cards, every photo wholly one of the
// two portraits, every bitmap deletable, and no handle, GDI object or image
// may be left over. Exit code 0 when all counts are zero.
//
//   wine stress.exe [--threads T] [--calls C] [--quick]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_world.h"
#include "clock.h"
#include "host_checks.h"
#include "options.h"
#include "process_counters.h"

namespace {

struct Options {
    int threads = 100;
    int calls = 1000;  // of each: index 20 and GetIdCardPhoto
};

bool parse(int argc, char** argv, Options& o) {
    return bench::parseOptions(argc, argv, {{"--threads", &o.threads}, {"--calls", &o.calls}}, [&] {
        o.threads = 8;
        o.calls = 40;
    });
}

struct Counts {
    std::atomic<long> records{0}, tornRecords{0}, badLengths{0}, empty{0};
    std::atomic<long> photos{0}, tornPhotos{0}, undeletable{0}, noPhoto{0};
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: stress.exe [--threads T] [--calls C] [--quick]\n");
        return 2;
    }
    try {
        bench::World w;
        bench::setLogFile(w.scenario().path("stress.log").c_str());
        // Each card's photo as the host gets it after a one-shot read.
        HDC dc = CreateCompatibleDC(nullptr);
        std::uint64_t portraits[2];
        for (int i = 0; i < 2; ++i) {
            w.place(i);
            if (w.api().ReadIdCard() != 0) throw std::runtime_error("a one-shot read failed");
            HBITMAP photo = w.api().GetIdCardPhoto();
            portraits[i] = bench::bitmapHash(photo, dc);
            DeleteObject(photo);
            if (portraits[i] == 0) throw std::runtime_error("the photo of a card cannot be read back");
        }
        DeleteDC(dc);
        if (portraits[0] == portraits[1]) throw std::runtime_error("the two portraits must differ");

        // No card in the store when the worker starts: a stop or a start
        // forgets the card number while the other fields stay, which is not
        // what this run looks for.
        w.remove();
        w.api().ReadIdCard();

        // One round: the host threads against the worker, which alternates
        // the cards, switching as soon as one was reported.
        int switches = 0;
        auto round = [&](int threadCount, int calls, Counts& c) {
            std::atomic<int> running{threadCount};
            auto host = [&] {
                HDC own = CreateCompatibleDC(nullptr);
                char buffer[1024];
                for (int k = 0; k < calls; ++k) {
                    std::memset(buffer, 0x5a, sizeof buffer);
                    const int n = w.api().GetIdCardData(RECOGN_JOINED_RECORD, buffer);
                    if (n > 0) {
                        const std::string joined(buffer);
                        if (static_cast<int>(joined.size()) + 1 != n) ++c.badLengths;
                        if (joined == w.card(0).joined || joined == w.card(1).joined) ++c.records;
                        else ++c.tornRecords;
                    } else if (n == -1) {
                        ++c.empty;
                    } else {
                        ++c.badLengths;
                    }
                    if (HBITMAP photo = w.api().GetIdCardPhoto()) {
                        const std::uint64_t h = bench::bitmapHash(photo, own);
                        if (h == portraits[0] || h == portraits[1]) ++c.photos;
                        else ++c.tornPhotos;
                        if (!DeleteObject(photo)) ++c.undeletable;
                    } else {
                        ++c.noPhoto;
                    }
                }
                DeleteDC(own);
                --running;
            };
            w.place(0);
            if (w.api().DiscernIdCard(&bench::World::onCard, 0) != 0) throw std::runtime_error("DiscernIdCard failed");
            std::vector<std::thread> threads;
            for (int t = 0; t < threadCount; ++t) threads.emplace_back(host);
            for (int i = 1; running.load() > 0; ++i) {
                const long seen = bench::World::callbacks();
                w.place(i);
                while (running.load() > 0 && !bench::World::waitForCallback(seen, 200)) {
                }
                ++switches;
            }
            for (std::thread& t : threads) t.join();
            w.api().StopIdCardDiscern();
            w.remove();
            w.api().ReadIdCard();
            testsupport::takeQxLog();
        };

        // A short round with as many threads first, so that what the process
        // sets up once is there before the first sample: a critical section
        // gets its wait handle at its first contention, for instance.
        Counts warmUp;
        round(o.threads, 5, warmUp);
        std::string gdiMethod;
        const std::vector<unsigned> handles0 = bench::openHandleValues();
        const std::size_t gdi0 = bench::gdiObjects(gdiMethod);
        const std::pair<int, int> images0 = bench::imageCounts();
        const long callbacks0 = bench::World::callbacks();
        switches = 0;

        Counts c;
        const double t0 = bench::nowMs();
        round(o.threads, o.calls, c);
        const double seconds = (bench::nowMs() - t0) / 1000.0;

        const std::vector<unsigned> handles1 = bench::openHandleValues();
        const long long handleGrowth = static_cast<long long>(handles1.size()) - static_cast<long long>(handles0.size());
        std::string newHandles;
        for (unsigned v : handles1)
            if (!std::binary_search(handles0.begin(), handles0.end(), v))
                newHandles += " " + std::to_string(v) + ":" + bench::handleType(v);
        const long long gdiGrowth = static_cast<long long>(bench::gdiObjects(gdiMethod)) - static_cast<long long>(gdi0);
        const std::pair<int, int> images = bench::imageCounts();
        const int unreleased = (images.first - images0.first) - (images.second - images0.second);

        std::printf("%d host threads x %d calls of index 20 and of GetIdCardPhoto in %.1f s; %d card switches, "
                    "%ld callbacks\n",
                    o.threads, o.calls, seconds, switches, bench::World::callbacks() - callbacks0);
        std::printf("records: %ld whole, %ld torn, %ld empty, %ld with a wrong length\n", c.records.load(),
                    c.tornRecords.load(), c.empty.load(), c.badLengths.load());
        std::printf("photos: %ld whole, %ld torn, %ld none (asked while the next card's photo was made), "
                    "%ld not deletable\n",
                    c.photos.load(), c.tornPhotos.load(), c.noPhoto.load(), c.undeletable.load());
        std::printf("growth: handles %lld, GDI objects %lld (%s); images not released %d\n", handleGrowth, gdiGrowth,
                    gdiMethod.c_str(), unreleased);
        if (!newHandles.empty()) std::printf("new handles:%s\n", newHandles.c_str());
        // A leak grows with the calls (thousands here); a handle or two may
        // appear once when the process first meets more contention than in
        // the warm-up (a critical section's wait object, the thread
        // library's cache of thread data), so those are shown, not counted.
        const long long kOnceOnly = 2;
        // "none" is no failure: while the worker makes the next card's photo,
        // the file on disk is no longer the shown card's, and the library
        // gives no photo rather than another card's.
        const bool ok = c.tornRecords == 0 && c.badLengths == 0 && c.tornPhotos == 0 && c.undeletable == 0 &&
                        handleGrowth <= kOnceOnly && gdiGrowth <= 0 && unreleased == 0 && c.records > 0 &&
                        c.photos > 0;
        std::printf("%s\n", ok ? "stress: 0 torn records, 0 leaks, 0 crashes" : "stress: FAILED");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stress: %s\n", e.what());
        return 1;
    }
}
