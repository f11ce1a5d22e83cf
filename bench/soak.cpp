// soak.cpp - many card passes with cards placed and taken away, sampling the
// process's handles, GDI objects and committed private memory: after the
// first passes none of them may grow. Each pass is a one-shot read of a
// card (every field and the photo fetched, the bitmap deleted) and one with
// the card taken away; every `--cycle-every` passes the polling worker is
// started, reports a card and is stopped. Prints a sample table and the
// growth; exit code 0 when nothing grew, every image was released and every
// bitmap could be deleted.
//
//   wine soak.exe [--passes N] [--sample-every K] [--cycle-every C] [--quick]
//
// With --worker it runs the long soak of a polling host instead
// (worker_soak.h): the worker reading while the card changes and host
// threads fetch, memory sampled at intervals, for a number of minutes.
//
//   wine soak.exe --worker [--minutes M] [--change-ms N] [--sample-seconds S]
//                 [--threads T] [--pause-ms P] [--keep-logs] [--bare]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_world.h"
#include "clock.h"
#include "host_checks.h"
#include "options.h"
#include "process_counters.h"
#include "worker_soak.h"

namespace {

struct Options {
    int passes = 10000;
    int sampleEvery = 1000;
    int cycleEvery = 500;
    // Memory may settle in the first passes (heaps, caches); growth after
    // the first sample beyond this counts as a leak.
    std::size_t memorySlack = 256 * 1024;
};

struct Sample {
    int pass;
    std::size_t handles, gdi, privateBytes;
};

Sample sample(int pass, std::string& gdiMethod) {
    return {pass, bench::openHandles(), bench::gdiObjects(gdiMethod), bench::committedPrivateBytes()};
}

bool parse(int argc, char** argv, Options& o) {
    const auto quick = [&] {
        o.passes = 300;
        o.sampleEvery = 100;
        o.cycleEvery = 100;
    };
    return bench::parseOptions(
        argc, argv, {{"--passes", &o.passes}, {"--sample-every", &o.sampleEvery}, {"--cycle-every", &o.cycleEvery}},
        quick);
}

// The long soak's command line: its flags, then its counts.
bool parseWorker(int argc, char** argv, bench::WorkerSoakOptions& o) {
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-logs") == 0) o.keepLogs = true;
        else if (std::strcmp(argv[i], "--bare") == 0) o.bare = true;
        else rest.push_back(argv[i]);
    }
    return bench::parseOptions(static_cast<int>(rest.size()), rest.data(),
                               {{"--minutes", &o.minutes},
                                {"--change-ms", &o.changeMs},
                                {"--sample-seconds", &o.sampleSeconds},
                                {"--threads", &o.threads},
                                {"--pause-ms", &o.pauseMs}},
                               [&] {
                                   o.minutes = 1;
                                   o.sampleSeconds = 10;
                               });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--worker") == 0) {
        bench::WorkerSoakOptions w;
        if (!parseWorker(argc, argv, w)) {
            std::fprintf(stderr, "usage: soak.exe --worker [--minutes M] [--change-ms N] [--sample-seconds S] "
                                 "[--threads T] [--pause-ms P] [--keep-logs] [--bare] [--quick]\n");
            return 2;
        }
        try {
            return bench::runWorkerSoak(w);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "soak: %s\n", e.what());
            return 1;
        }
    }
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: soak.exe [--passes N] [--sample-every K] [--cycle-every C] [--quick]\n");
        return 2;
    }
    try {
        bench::World w;
        bench::setLogFile(w.scenario().path("soak.log").c_str());
        int failedReads = 0, undeletable = 0, noPhoto = 0, cycles = 0, missedCallbacks = 0;
        char buffer[1024];
        auto pass = [&](int i) {
            w.place(i);
            if (w.api().ReadIdCard() != 0) ++failedReads;
            for (int index = 1; index <= 20; ++index) w.api().GetIdCardData(index, buffer);
            if (HBITMAP photo = w.api().GetIdCardPhoto()) {
                if (!DeleteObject(photo)) ++undeletable;
            } else {
                ++noPhoto;
            }
            w.remove();
            w.api().ReadIdCard();  // no card: the store is emptied
            // The logs kept for tests (qx.dll's capture, the simulators' call
            // logs) are bounded but large; emptied here so that they do not
            // show as growth.
            testsupport::takeQxLog();
            w.reader().clearCallLog();
            w.wlt().reset();
        };
        auto cycle = [&](int i) {
            const long seen = bench::World::callbacks();
            w.place(i);
            if (w.api().DiscernIdCard(&bench::World::onCard, 0) != 0 || !bench::World::waitForCallback(seen))
                ++missedCallbacks;
            w.api().StopIdCardDiscern();
            w.remove();
            ++cycles;
        };

        // Warm-up: the first sample is taken once every kind of step ran.
        pass(0);
        cycle(1);
        std::string gdiMethod;
        std::vector<Sample> samples{sample(0, gdiMethod)};
        const double t0 = bench::nowMs();
        std::printf("%8s %9s %9s %14s\n", "pass", "handles", "GDI", "private bytes");
        std::printf("%8d %9zu %9zu %14zu\n", 0, samples[0].handles, samples[0].gdi, samples[0].privateBytes);
        for (int i = 1; i <= o.passes; ++i) {
            pass(i);
            if (i % o.cycleEvery == 0) cycle(i);
            if (i % o.sampleEvery == 0 || i == o.passes) {
                samples.push_back(sample(i, gdiMethod));
                const Sample& s = samples.back();
                std::printf("%8d %9zu %9zu %14zu\n", s.pass, s.handles, s.gdi, s.privateBytes);
                std::fflush(stdout);
            }
        }
        const double seconds = (bench::nowMs() - t0) / 1000.0;
        const Sample& first = samples.front();
        const Sample& last = samples.back();
        const long long handleGrowth = static_cast<long long>(last.handles) - static_cast<long long>(first.handles);
        const long long gdiGrowth = static_cast<long long>(last.gdi) - static_cast<long long>(first.gdi);
        const long long memoryGrowth =
            static_cast<long long>(last.privateBytes) - static_cast<long long>(first.privateBytes);
        const std::pair<int, int> images = bench::imageCounts();

        std::printf("\n%d passes (%d worker start/stop cycles) in %.1f s, %.2f ms a pass\n", o.passes, cycles, seconds,
                    seconds * 1000 / o.passes);
        std::printf("GDI objects counted by: %s\n", gdiMethod.c_str());
        std::printf("growth: handles %lld, GDI objects %lld, private memory %lld bytes\n", handleGrowth, gdiGrowth,
                    memoryGrowth);
        std::printf("images loaded %d, released %d; bitmaps not deletable %d; reads failed %d; no photo %d; "
                    "callbacks missed %d\n",
                    images.first, images.second, undeletable, failedReads, noPhoto, missedCallbacks);
        const bool ok = handleGrowth <= 0 && gdiGrowth <= 0 &&
                        memoryGrowth <= static_cast<long long>(o.memorySlack) && images.first == images.second &&
                        undeletable == 0 && failedReads == 0 && noPhoto == 0 && missedCallbacks == 0;
        std::printf("%s\n", ok ? "soak: no growth, no leak" : "soak: FAILED");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 1;
    }
}
