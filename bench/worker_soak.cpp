// worker_soak.cpp - the long soak of a polling host (see worker_soak.h).
#include "worker_soak.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_world.h"
#include "clock.h"
#include "host_checks.h"
#include "process_counters.h"
#include "qx_api.h"
#include "vendor_api.h"

namespace bench {
namespace {

// The largest record GetIdCardData hands out (the whole-card record).
const int kFieldBuffer = 8192;

// One row of the printed table. Sizes are held in bytes and divided by 1024 only on printing. The
// memory fields must all stay std::size_t, since perChange picks them through a member pointer of
// that type.
struct Sample {
    double minutes;
    long changes, reports, rounds;
    std::size_t rss, privateWalk, privateReported, heapInUse, heapCommitted, simLogs;
};

// What the soak drives: the library, or the bare calls in its place.
struct Load {
    // runWorkerSoak calls place(0), then start once, then place and hostRound from different
    // threads, and stop only after the host threads are joined.
    std::function<void()> start, stop;
    std::function<void(int)> place;       // the card on the reader becomes card i
    std::function<void(HDC)> hostRound;   // one round of one host thread
    std::function<long()> reports;        // cards reported so far
    std::function<std::size_t()> simLogBytes;
    std::function<void()> takeLogs;
};

// Raised from several host threads at once, hence atomic. They are not reset anywhere, so they
// count for the whole process rather than for one call of runWorkerSoak.
std::atomic<long> g_nUndeletable{0}, g_nNoPhoto{0}, g_nRounds{0};

// Text length plus one per line, a measure of how much was logged; the strings' spare capacity and
// the vector's own storage are not in it.
std::size_t logBytes(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const std::string& l : lines) n += l.size() + 1;
    return n;
}

// Takes ownership of the bitmap. A null photo is counted apart because it does not affect the exit
// code, while a failed DeleteObject does.
void deletePhoto(HBITMAP photo) {
    if (!photo) ++g_nNoPhoto;
    else if (!DeleteObject(photo)) ++g_nUndeletable;
}

// ---- The library ----

std::unique_ptr<World> g_world;

// The World lives in g_world and the lambdas hold a plain reference to it, so the returned Load
// may be copied but must not be called once g_world is reset.
Load libraryLoad() {
    g_world.reset(new World());
    World& w = *g_world;
    setLogFile(w.scenario().path("soak.log").c_str());
    Load l;
    l.start = [&w] {
        if (w.api().DiscernIdCard(&World::onCard, 0) != 0) throw std::runtime_error("DiscernIdCard failed");
    };
    l.stop = [&w] { w.api().StopIdCardDiscern(); };
    l.place = [&w](int i) { w.place(i); };
    l.hostRound = [&w](HDC) {
        // A buffer for each round, so that host threads calling at the same time do not write into
        // one another's data.
        std::vector<char> buffer(kFieldBuffer);
        for (int index = 1; index <= 26; ++index) w.api().GetIdCardData(index, buffer.data());
        deletePhoto(w.api().GetIdCardPhoto());
        w.api().GetIdCardData(RECOGN_WHOLE_CARD, nullptr);
        w.api().GetIdCardData(RECOGN_WHOLE_CARD, buffer.data());
    };
    l.reports = [] { return World::callbacks(); };
    l.simLogBytes = [&w] { return logBytes(w.reader().callLog()) + logBytes(w.wlt().callLog()); };
    l.takeLogs = [&w] {
        testsupport::takeQxLog();
        w.reader().clearCallLog();
        w.wlt().reset();
    };
    return l;
}

// ---- The same kinds of calls without the library ----

template <typename Fn>
Fn entry(HMODULE module, const char* name) {
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types. A missing export throws here, during set-up, instead of failing later as a null call
    // on the worker thread.
    Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!fn) throw std::runtime_error(std::string("no entry point ") + name);
    return fn;
}

// State shared by the worker (pass) and the host threads (hostRound). The pointers, paths and
// handles are filled in by bareLoad before a thread starts and only read afterwards; the two photo
// files are guarded by the mutex, and reports is atomic.
struct Bare {
    std::unique_ptr<testsupport::Scenario> scenario;
    std::vector<Card> cards;
    PFN_OpenPort open = nullptr;
    PFN_ClosePort close = nullptr;
    PFN_GetSAMID samId = nullptr;
    PFN_ReadCard read = nullptr;
    PFN_GetTextInfo textInfo = nullptr;
    PFN_GetBmp getBmp = nullptr;
    decltype(&qxWriteInfo) writeInfo = nullptr;
    decltype(&qxLoadImage) loadImage = nullptr;
    decltype(&qxCreateDDB) createDdb = nullptr;
    decltype(&qxReleaseImage) releaseImage = nullptr;
    HANDLE mutex = nullptr, stopEvent = nullptr;
    std::thread worker;
    std::atomic<long> reports{0};
    std::string wlt, bmp;

    // One pass as the library makes it: two port sessions, and for a card
    // not seen before its texts, the photo files and their fingerprint.
    void pass(std::vector<unsigned char>& last) {
        unsigned char sam[16], text[256], photo[1024];
        bool read2 = false;
        for (int session = 0; session < 2; ++session) {
            if (open() != 0) return;
            if (session == 0) samId(sam);
            // Overwritten in each session, so after the loop it tells of the second read only: a
            // card that fails in the first session and reads in the second still counts as read.
            read2 = read(text, photo) == 0;
            close();
            writeInfo(4, "(%s) %s", "bare::pass", read2 ? "read ok" : "read failed");
        }
        // A card that stays on the reader ends the pass here, with no files written and no report.
        // A failed read leaves last as it was, so taking a card away and putting the same one back
        // is not a new card either.
        if (!read2 || std::vector<unsigned char>(text, text + 256) == last) return;
        last.assign(text, text + 256);
        char out[256];
        for (int i = 1; i <= 9; ++i) {
            textInfo(text, i, out);
            writeInfo(4, "(%s) %s", "bare::decode", "****");
        }
        // Held from the first write to the end of the read-back, so that hostRound cannot load a
        // photo file that is missing or half written in between.
        WaitForSingleObject(mutex, INFINITE);
        if (std::FILE* f = std::fopen(wlt.c_str(), "wb+")) {
            std::fwrite(photo, 1, sizeof photo, f);
            std::fclose(f);
        }
        // With the old file gone first, a conversion that writes nothing leaves no photo, rather
        // than the previous card's photo under the new card.
        DeleteFileA(bmp.c_str());
        getBmp(wlt.c_str(), 1);
        HANDLE file = CreateFileA(bmp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info;
            if (GetFileInformationByHandle(file, &info)) {
                // The bytes are read and dropped, as only the file access and the allocation are
                // wanted. The low half of the size is enough for files under 4 GB.
                std::vector<unsigned char> bytes(info.nFileSizeLow);
                DWORD got = 0;
                ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
            }
            CloseHandle(file);
        }
        ReleaseMutex(mutex);
        ++reports;
    }

    void hostRound() {
        WIN32_FILE_ATTRIBUTE_DATA data;
        WaitForSingleObject(mutex, INFINITE);
        // The check and the load share one hold of the mutex, so pass cannot delete the file
        // between them. The bitmap is made after the release, which keeps the worker's wait short.
        QxImage image = GetFileAttributesExA(bmp.c_str(), GetFileExInfoStandard, &data) ? loadImage(bmp.c_str(), 0)
                                                                                         : nullptr;
        ReleaseMutex(mutex);
        if (!image) {
            ++g_nNoPhoto;
            return;
        }
        // The bitmap goes before the image it was made from, and each image that was loaded is
        // released, also when no bitmap came out of it.
        deletePhoto(createDdb(image, 0));
        releaseImage(image);
    }
};

std::unique_ptr<Bare> g_bare;

Load bareLoad() {
    testsupport::ScenarioOptions o;
    o.loadRecogn = false;
    g_bare.reset(new Bare());
    Bare& b = *g_bare;
    b.scenario.reset(new testsupport::Scenario(o));
    testsupport::Scenario& s = *b.scenario;
    s.reader().setUsb(true);
    setLogFile(s.path("soak.log").c_str());
    const HMODULE qx = s.loadFromFolder("qx.dll");
    if (!qx) throw std::runtime_error("qx.dll does not load");
    b.cards = benchCards(s);
    b.open = entry<PFN_OpenPort>(s.readerModule(), "USB_OpenPort");
    b.close = entry<PFN_ClosePort>(s.readerModule(), "USB_ClosePort");
    b.samId = entry<PFN_GetSAMID>(s.readerModule(), "USB_GetSAMID");
    b.read = entry<PFN_ReadCard>(s.readerModule(), "USB_ReadCard");
    b.textInfo = entry<PFN_GetTextInfo>(s.readerModule(), "GetTextInfo");
    b.getBmp = entry<PFN_GetBmp>(s.wlt().module(), "GetBmp");
    b.writeInfo = entry<decltype(&qxWriteInfo)>(qx, "qxWriteInfo");
    b.loadImage = entry<decltype(&qxLoadImage)>(qx, "qxLoadImage");
    b.createDdb = entry<decltype(&qxCreateDDB)>(qx, "qxCreateDDB");
    b.releaseImage = entry<decltype(&qxReleaseImage)>(qx, "qxReleaseImage");
    b.mutex = CreateMutexA(nullptr, FALSE, "Local\\recogn-bench-bare-soak");
    // Manual reset, so the event stays set once stop has signalled it and the worker sees it even
    // if it was in the middle of a pass. Nothing resets it: a second start would make one pass and
    // end.
    b.stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    b.wlt = s.tempPath("zp.wlt");
    b.bmp = s.tempPath("zp.bmp");

    Load l;
    l.start = [&b] {
        b.worker = std::thread([&b] {
            std::vector<unsigned char> last;
            // The first pass runs at once and the next ones 500 ms after the previous ended;
            // setting the event cuts the wait short. Cards changed faster than that can go unseen,
            // leaving fewer reports than changes.
            do b.pass(last);
            while (WaitForSingleObject(b.stopEvent, 500) == WAIT_TIMEOUT);
        });
    };
    l.stop = [&b] {
        SetEvent(b.stopEvent);
        if (b.worker.joinable()) b.worker.join();
    };
    l.place = [&b](int i) {
        // The index wraps round the cards: with two of them, i = 5 places card 1.
        const Card& c = b.cards[static_cast<std::size_t>(i) % b.cards.size()];
        b.scenario->reader().placeCard(c.text, c.photo);
    };
    l.hostRound = [&b](HDC) { b.hostRound(); };
    l.reports = [&b] { return b.reports.load(); };
    l.simLogBytes = [&b] { return logBytes(b.scenario->reader().callLog()) + logBytes(b.scenario->wlt().callLog()); };
    l.takeLogs = [&b] {
        testsupport::takeQxLog();
        b.scenario->reader().clearCallLog();
        b.scenario->wlt().reset();
    };
    return l;
}

// Bytes per card change between two samples.
double perChange(std::size_t Sample::*field, const Sample& a, const Sample& b) {
    const long changes = b.changes - a.changes;
    // Without a card change there is nothing to divide by, as when both samples are the same one.
    if (changes <= 0) return 0;
    // Converted before subtracting, because unsigned sizes would wrap when memory shrinks: from
    // 5,000,000 to 4,900,000 bytes over 50 changes gives -2000.
    return (static_cast<double>(b.*field) - static_cast<double>(a.*field)) / changes;
}

}  // namespace

int runWorkerSoak(const WorkerSoakOptions& o) {
    Load load = o.bare ? bareLoad() : libraryLoad();
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    const double t0 = nowMs();

    // The figures are read one after the other while the other threads keep running, so a row is
    // close to one moment but not an exact snapshot.
    auto sample = [&] {
        Sample s;
        s.minutes = (nowMs() - t0) / 60000.0;
        s.changes = changes.load();
        s.reports = load.reports();
        s.rounds = g_nRounds.load();
        s.rss = residentBytes();
        s.privateWalk = committedPrivateBytes();
        s.privateReported = reportedPrivateBytes();
        HeapBytes heap;
        heapBytes(heap);
        s.heapInUse = heap.inUse;
        s.heapCommitted = heap.committed;
        s.simLogs = load.simLogBytes();
        return s;
    };
    auto print = [](const Sample& s) {
        std::printf("%7.1f %8ld %8ld %9ld %10zu %10zu %10zu %10zu %10zu %9zu\n", s.minutes, s.changes, s.reports,
                    s.rounds, s.rss / 1024, s.privateWalk / 1024, s.privateReported / 1024, s.heapInUse / 1024,
                    s.heapCommitted / 1024, s.simLogs / 1024);
        std::fflush(stdout);
    };

    std::printf("%s soak: %d min, a card change every %d ms, %d host threads, logs %s\n",
                o.bare ? "bare (no recogn.dll)" : "recogn.dll", o.minutes, o.changeMs, o.threads,
                o.keepLogs ? "kept" : "emptied at each sample");
    std::printf("%7s %8s %8s %9s %10s %10s %10s %10s %10s %9s\n", "minutes", "changes", "reports", "rounds", "RSS KB",
                "priv KB", "PrivUse KB", "heapuse KB", "heapcom KB", "simlog KB");

    // Placed before the start so that the first read can find a card. It is not counted as a
    // change; the first counted change places card 1.
    load.place(0);
    load.start();
    std::vector<std::thread> hosts;
    for (int t = 0; t < o.threads; ++t)
        hosts.emplace_back([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            while (!stop.load()) {
                load.hostRound(dc);
                ++g_nRounds;
                Sleep(static_cast<DWORD>(o.pauseMs));
            }
            DeleteDC(dc);
        });

    std::vector<Sample> samples;
    const double end = t0 + o.minutes * 60000.0;
    // The first sample is due at once, so samples is not empty when the figures after the loop use
    // its last element.
    double nextChange = t0 + o.changeMs, nextSample = t0;
    for (;;) {
        const double now = nowMs();
        if (now >= nextSample) {
            // Emptied before the sample is taken, so that lines gathered since the last one do not
            // show up as memory growth.
            if (!o.keepLogs) load.takeLogs();
            samples.push_back(sample());
            print(samples.back());
            // Stepped from the due time and not from now, so delays do not add up; a late sample
            // is followed by the next one on schedule.
            nextSample += o.sampleSeconds * 1000.0;
        }
        // Tested after the sampling, so that a sample due at the very end is still taken: 30
        // minutes at 60 seconds gives 31 samples, from 0 to 30.
        if (now >= end) break;
        if (now >= nextChange) {
            load.place(static_cast<int>(++changes));
            nextChange += o.changeMs;
        }
        Sleep(5);
    }
    stop = true;
    for (std::thread& h : hosts) h.join();
    load.stop();

    // Growth after the start-up (the first sample past a tenth of the run),
    // over the first half of the rest and over its second half.
    std::size_t settled = 0;
    while (settled + 1 < samples.size() && samples[settled].minutes < o.minutes / 10.0) ++settled;
    // With samples at minutes 0 to 30, settled is 3 and mid is 3 + 27 / 2 = 16, so minutes 3-16
    // are compared with 16-30. A run with a single sample uses it for all three and prints zeros.
    const std::size_t mid = settled + (samples.size() - 1 - settled) / 2;
    const Sample &a = samples[settled], &m = samples[mid], &z = samples.back();
    std::printf("\nbytes per card change, %.1f-%.1f min / %.1f-%.1f min:\n", a.minutes, m.minutes, m.minutes,
                z.minutes);
    std::printf("  RSS %.0f / %.0f; private (VirtualQuery) %.0f / %.0f; PrivateUsage %.0f / %.0f; heap in use %.0f / "
                "%.0f; heap committed %.0f / %.0f; sim logs %.0f / %.0f\n",
                perChange(&Sample::rss, a, m), perChange(&Sample::rss, m, z), perChange(&Sample::privateWalk, a, m),
                perChange(&Sample::privateWalk, m, z), perChange(&Sample::privateReported, a, m),
                perChange(&Sample::privateReported, m, z), perChange(&Sample::heapInUse, a, m),
                perChange(&Sample::heapInUse, m, z), perChange(&Sample::heapCommitted, a, m),
                perChange(&Sample::heapCommitted, m, z), perChange(&Sample::simLogs, a, m),
                perChange(&Sample::simLogs, m, z));
    // Read after the host threads are joined, so none of them is still between loading an image
    // and releasing it.
    const std::pair<int, int> images = imageCounts();
    std::printf("%ld card changes, %ld reported, %ld host rounds; no photo %ld, bitmaps not deletable %ld; images "
                "loaded %d, released %d\n",
                z.changes, z.reports, z.rounds, g_nNoPhoto.load(), g_nUndeletable.load(), images.first,
                images.second);
    g_world.reset();
    // The worker was joined by load.stop(), which must come first: it waits on these handles, and
    // destroying a std::thread that is still joinable ends the process.
    if (g_bare) {
        CloseHandle(g_bare->mutex);
        CloseHandle(g_bare->stopEvent);
        g_bare.reset();
    }
    // Memory growth and missing photos are printed for the reader to judge and do not change the
    // exit code.
    return g_nUndeletable.load() == 0 && images.first == images.second ? 0 : 1;
}

}  // namespace bench
