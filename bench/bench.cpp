// bench.cpp - the benchmark: recogn.dll against the simulated reader whose
// entry points sleep a scripted time per call and time each call, printing
// in one run how the library's own cost compares with the vendor's:
//
//   pass wall time over vendor time at 20, 100 and 400 ms per read;
//   overhead outside the vendor per pass, the host library's log off and on;
//   card-to-callback latency; stop latency against the vendor call in flight;
//   idle CPU with no card and with a card left on;
//   GetIdCardData(20) and GetIdCardPhoto against a bare BMP load and DDB;
//
// then the performance goals, met or not. A pass here is a one-shot read
// (ReadIdCard): the same card pass the worker runs, timed on the caller's
// thread; the worker itself is measured by the latency and CPU figures.
//
//   wine bench.exe [--quick | --full]     (about 30 s, 2 min, 8 min)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_world.h"
#include "clock.h"
#include "process_counters.h"
#include "qx_api.h"
#include "stats.h"

namespace {

using bench::Summary;
using bench::World;

// How many samples each section takes, times the run's scale.
struct Plan {
    double scale = 1;
    int count(int base) const { return base * scale < 3 ? 3 : static_cast<int>(base * scale); }
};

// The results the goals are judged on.
struct Goals {
    double stopOverheadMaxMs = -1;
    double overheadLogFileMs = -1;
    double overheadRoundTrips = -1;  // the same, in bare round trips to the wineserver
    double ratioAt100LogOn = -1;
    double idlePercentNoCard = -1;
    double idlePercentCard = -1;
    double photoOverBare = -1;
};

struct PassFigures {
    double wallMs = 0;    // mean per pass
    double vendorMs = 0;  // mean per pass
    std::vector<double> overheadMs;
    double linesPerPass = 0;
};

// `passes` one-shot reads of a card: wall time and vendor time of each,
// with `gapMs` between two passes (not timed).
PassFigures onePassReads(World& w, int passes, DWORD gapMs = 0) {
    PassFigures f;
    testsupport::takeQxLog();
    double wall = 0, vendor = 0;
    for (int i = 0; i < passes; ++i) {
        w.place(i);
        const double v0 = w.vendorMicroseconds();
        const double t0 = bench::nowMs();
        if (w.api().ReadIdCard() != 0) throw std::runtime_error("a one-shot read failed");
        const double t1 = bench::nowMs();
        const double v = (w.vendorMicroseconds() - v0) / 1000.0;
        wall += t1 - t0;
        vendor += v;
        f.overheadMs.push_back(t1 - t0 - v);
        if (gapMs > 0) Sleep(gapMs);
    }
    f.wallMs = wall / passes;
    f.vendorMs = vendor / passes;
    f.linesPerPass = static_cast<double>(testsupport::takeQxLog().size()) / passes;
    return f;
}

// The log file of the scenario folder on, or off.
void logToFile(World& w, bool on) { bench::setLogFile(on ? w.scenario().path("bench.log").c_str() : ""); }

void passRatios(World& w, const Plan& plan, Goals& goals) {
    std::printf("\n1. Pass wall time over vendor time (one-shot reads; each read of a pass takes the delay)\n");
    std::printf("   %-10s %6s | %-38s | %-38s\n", "per read", "passes", "log off: wall / vendor (outside)",
                "log file on: wall / vendor (outside)");
    const int delays[] = {20, 100, 400};
    const int passes[] = {20, 10, 5};
    for (int k = 0; k < 3; ++k) {
        w.reader().setCallDelay("USB_ReadCard", delays[k]);
        const int n = plan.count(passes[k]);
        logToFile(w, false);
        const PassFigures off = onePassReads(w, n);
        logToFile(w, true);
        const PassFigures on = onePassReads(w, n);
        logToFile(w, false);
        std::printf("   %7d ms %6d | %6.1f / %6.1f ms = %6.4f (%4.2f ms) | %6.1f / %6.1f ms = %6.4f (%4.2f ms)\n",
                    delays[k], n, off.wallMs, off.vendorMs, off.wallMs / off.vendorMs, off.wallMs - off.vendorMs,
                    on.wallMs, on.vendorMs, on.wallMs / on.vendorMs, on.wallMs - on.vendorMs);
        if (delays[k] == 100) goals.ratioAt100LogOn = on.wallMs / on.vendorMs;
    }
    w.reader().setCallDelay("USB_ReadCard", 0);
}

// One bare round trip to the wineserver (under Wine; a system call on
// Windows): half an uncontended wait and release of an unnamed mutex, each
// one server request. The machine's load moves absolute times a lot; the
// library's overhead counted in these units moves far less.
double roundTripUs(const Plan& plan) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    std::vector<double> us;
    for (int round = 0; round < 10; ++round) {
        const int n = plan.count(400);
        const double t0 = bench::nowMs();
        for (int i = 0; i < n; ++i) {
            WaitForSingleObject(mutex, INFINITE);
            ReleaseMutex(mutex);
        }
        us.push_back((bench::nowMs() - t0) * 1000.0 / n / 2);
    }
    CloseHandle(mutex);
    return bench::summarize(us).median;
}

void overheads(World& w, const Plan& plan, Goals& goals) {
    std::printf("\n2. Overhead outside the vendor per reported pass (no delays; wall minus time inside the vendor DLLs)\n");
    std::printf("   %-34s %7s %9s %9s %9s %9s\n", "host library log", "passes", "median", "p90", "mean", "lines");
    const int n = plan.count(300);
    auto row = [&](const char* what, int passes = 0, DWORD gapMs = 0) {
        const PassFigures f = onePassReads(w, passes > 0 ? passes : n, gapMs);
        const Summary s = bench::summarize(f.overheadMs);
        std::printf("   %-34s %7d %6.3f ms %6.3f ms %6.3f ms %9.1f\n", what, passes > 0 ? passes : n, s.median, s.p90,
                    s.mean, f.linesPerPass);
        return s.mean;
    };
    const double before = roundTripUs(plan);
    logToFile(w, false);
    row("off (QX_LOG_FILE empty)");
    logToFile(w, true);
    goals.overheadLogFileMs = row("file, by QX_LOG_FILE");
    // Back to back, a line comes more than ten times a second and the
    // library counts it instead of writing it; at the worker's pace every
    // line is written, from the second after the last flood on.
    Sleep(1100);
    const double paced = row("file, a pass every 500 ms", plan.count(40), 500);
    if (paced > goals.overheadLogFileMs) goals.overheadLogFileMs = paced;
    // qx.ini beside qx.dll decides once the variable is gone; qx.dll looks
    // at qx.ini at most once a second.
    bench::setLogFile(nullptr);
    w.scenario().write("qx.ini", "[log]\r\nfile=bench_ini.log\r\nlevel=4\r\n");
    Sleep(1100);
    const double ini = row("file, by qx.ini");
    if (ini > goals.overheadLogFileMs) goals.overheadLogFileMs = ini;
    DeleteFileA(w.scenario().path("qx.ini").c_str());
    logToFile(w, false);
    Sleep(1100);
    const double roundTrip = (before + roundTripUs(plan)) / 2;
    goals.overheadRoundTrips = goals.overheadLogFileMs * 1000.0 / roundTrip;
    std::printf("   a bare round trip to the server (half a mutex wait and release) %.1f us, measured around the rows:\n"
                "   the overhead with the log file is %.1f round trips\n",
                roundTrip, goals.overheadRoundTrips);
}

void cardToCallback(World& w, const Plan& plan) {
    const int readMs = 100;
    std::printf("\n3. Card-to-callback latency (worker polling, %d ms per read, card placed at a random moment)\n", readMs);
    w.reader().setCallDelay("USB_ReadCard", readMs);
    w.remove();
    std::mt19937 random(1);
    std::vector<double> latency;
    if (w.api().DiscernIdCard(&World::onCard, 0) != 0) throw std::runtime_error("DiscernIdCard failed");
    const int n = plan.count(15);
    for (int i = 0; i < n; ++i) {
        Sleep(std::uniform_int_distribution<int>(0, 700)(random));
        const long seen = World::callbacks();
        const long long placed = bench::counterNow();
        w.place(i);
        if (!World::waitForCallback(seen)) throw std::runtime_error("no callback for a placed card");
        latency.push_back(bench::counterToMs(World::lastCallbackCounter() - placed));
        w.remove();
        w.waitStoreEmpty();
    }
    w.api().StopIdCardDiscern();
    w.reader().setCallDelay("USB_ReadCard", 0);
    const Summary s = bench::summarize(latency);
    std::printf("   %d cards: median %.1f ms, p90 %.1f ms, max %.1f ms (a pass with the card takes about %d ms,\n"
                "   the pause between passes is 500 ms)\n",
                n, s.median, s.p90, s.max, 2 * readMs);
}

void stopLatency(World& w, const Plan& plan, Goals& goals) {
    const int readMs = 100;
    std::printf("\n4. Stop latency (StopIdCardDiscern at a random moment; card left on, %d ms per read)\n", readMs);
    w.reader().setCallDelay("USB_ReadCard", readMs);
    w.place(0);
    std::mt19937 random(2);
    std::vector<double> all, inCall, outside, overhead;
    const int n = plan.count(40);
    for (int i = 0; i < n; ++i) {
        if (w.api().DiscernIdCard(&World::onCard, 0) != 0) throw std::runtime_error("DiscernIdCard failed");
        Sleep(std::uniform_int_distribution<int>(20, 20 + 2 * readMs + 500)(random));
        long long inFlight = 0, lastReturn = 0;
        w.reader().callActivity(inFlight, lastReturn);
        const long long asked = bench::counterNow();
        w.api().StopIdCardDiscern();
        const long long back = bench::counterNow();
        long long stillInFlight = 0;
        w.reader().callActivity(stillInFlight, lastReturn);
        const double latencyMs = bench::counterToMs(back - asked);
        // The rest of the pass in flight: until the vendor's last return.
        const double restMs = lastReturn > asked ? bench::counterToMs(lastReturn - asked) : 0.0;
        all.push_back(latencyMs);
        (inFlight > 0 ? inCall : outside).push_back(latencyMs);
        overhead.push_back(latencyMs - restMs);
    }
    w.reader().setCallDelay("USB_ReadCard", 0);
    auto line = [](const char* what, const std::vector<double>& v) {
        const Summary s = bench::summarize(v);
        std::printf("   %-44s %4zu: median %6.1f ms, p90 %6.1f ms, max %6.1f ms\n", what, s.count, s.median, s.p90,
                    s.max);
    };
    line("all stops", all);
    line("stops during a vendor call", inCall);
    line("stops between vendor calls (mostly the pause)", outside);
    line("latency minus the rest of the pass in flight", overhead);
    goals.stopOverheadMaxMs = bench::summarize(overhead).max;
}

double idlePercent(World& w, int seconds) {
    if (w.api().DiscernIdCard(&World::onCard, 0) != 0) throw std::runtime_error("DiscernIdCard failed");
    Sleep(600);  // past the first pass
    const double cpu0 = bench::processCpuMs();
    const double t0 = bench::nowMs();
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const double percent = 100.0 * (bench::processCpuMs() - cpu0) / (bench::nowMs() - t0);
    w.api().StopIdCardDiscern();
    return percent;
}

void idleCpu(World& w, const Plan& plan, Goals& goals) {
    const int seconds = plan.count(20);
    std::printf("\n5. Idle CPU of the polling worker (GetProcessTimes over %d s each; no delays; the wineserver's\n"
                "   own CPU is not counted; Wine gives CPU times in 10 ms steps: a resolution of %.3f %%)\n",
                seconds, 100.0 * 10 / (seconds * 1000.0));
    w.remove();
    goals.idlePercentNoCard = idlePercent(w, seconds);
    w.place(0);
    goals.idlePercentCard = idlePercent(w, seconds);
    std::printf("   no card:          %.4f %% of a core, %.1f s of CPU per hour\n", goals.idlePercentNoCard,
                goals.idlePercentNoCard * 36);
    std::printf("   a card left on:   %.4f %% of a core, %.1f s of CPU per hour\n", goals.idlePercentCard,
                goals.idlePercentCard * 36);
    // Finer than Wine's CPU steps: with no delays, the wall time of a pass
    // without a card bounds its CPU time, and the worker runs one every
    // 500 ms plus the pass.
    w.remove();
    std::vector<double> wall;
    for (int i = 0; i < plan.count(200); ++i) {
        const double t0 = bench::nowMs();
        w.api().ReadIdCard();
        wall.push_back(bench::nowMs() - t0);
    }
    testsupport::takeQxLog();
    const double passMs = bench::summarize(wall).median;
    std::printf("   no card, bound from one pass's wall time: %.3f ms a pass, at most %.4f %% of a core\n", passMs,
                100.0 * passMs / (500.0 + passMs));
}

// The file in one read.
std::string readWhole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    LARGE_INTEGER size;
    DWORD got = 0;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 26)) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
            bytes.clear();
    }
    CloseHandle(file);
    return bytes;
}

// A host's own BMP to DDB: the file read whole, one CreateDIBitmap on a DC
// the host keeps.
HBITMAP bareLoad(const std::string& path, HDC dc) {
    const std::string bytes = readWhole(path);
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPFILEHEADER file;
    std::memcpy(&file, bytes.data(), sizeof file);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(bytes.data() + sizeof file);
    if (file.bfOffBits >= bytes.size()) return nullptr;
    return CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bytes.data() + file.bfOffBits, info, DIB_RGB_COLORS);
}

// After one call not counted: what a path sets up once (a DC, the display
// driver) is not its cost per call.
template <typename Fn>
double microsecondsPerCall(int n, Fn fn) {
    fn();
    const double t0 = bench::nowMs();
    for (int i = 0; i < n; ++i) fn();
    return (bench::nowMs() - t0) * 1000.0 / n;
}

void photo(World& w, const Plan& plan, Goals& goals) {
    std::printf("\n6. Field and photo access (one card read; per call, the median of 10 interleaved rounds)\n");
    w.place(0);
    if (w.api().ReadIdCard() != 0) throw std::runtime_error("a one-shot read failed");
    const int perRound = plan.count(300) / 10 + 1;
    char buffer[1024];

    HMODULE qx = GetModuleHandleA("qx.dll");
    auto load = reinterpret_cast<decltype(&qxLoadImage)>(reinterpret_cast<void*>(GetProcAddress(qx, "qxLoadImage")));
    auto ddb = reinterpret_cast<decltype(&qxCreateDDB)>(reinterpret_cast<void*>(GetProcAddress(qx, "qxCreateDDB")));
    auto release =
        reinterpret_cast<decltype(&qxReleaseImage)>(reinterpret_cast<void*>(GetProcAddress(qx, "qxReleaseImage")));
    const std::string bmp = w.scenario().tempPath("zp.bmp");
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);

    // The rounds take turns, so that a busy moment of the machine falls on
    // every path alike.
    // The first call for a card makes its PNG; later ones copy it.
    const double first0 = bench::nowMs();
    std::vector<char> whole(static_cast<std::size_t>(w.api().GetIdCardData(RECOGN_WHOLE_CARD_PHOTO, nullptr)) + 1);
    const double firstUs = (bench::nowMs() - first0) * 1000.0;
    std::vector<double> field, withPhoto, photoUs, viaQx, bare, loadImage;
    for (int round = 0; round < 10; ++round) {
        field.push_back(microsecondsPerCall(perRound, [&] { w.api().GetIdCardData(RECOGN_JOINED_RECORD, buffer); }));
        withPhoto.push_back(
            microsecondsPerCall(perRound, [&] { w.api().GetIdCardData(RECOGN_WHOLE_CARD_PHOTO, whole.data()); }));
        photoUs.push_back(microsecondsPerCall(perRound, [&] { DeleteObject(w.api().GetIdCardPhoto()); }));
        viaQx.push_back(microsecondsPerCall(perRound, [&] {
            QxImage image = load(bmp.c_str(), 0);
            DeleteObject(ddb(image, 0));
            release(image);
        }));
        bare.push_back(microsecondsPerCall(perRound, [&] { DeleteObject(bareLoad(bmp, dc)); }));
        loadImage.push_back(microsecondsPerCall(perRound, [&] {
            DeleteObject(LoadImageA(nullptr, bmp.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        }));
    }
    DeleteDC(dc);
    const double photoMedian = bench::summarize(photoUs).median;
    // The faster of the two bare ways is the measure.
    const double bareMedian = std::min(bench::summarize(bare).median, bench::summarize(loadImage).median);
    goals.photoOverBare = photoMedian / bareMedian;
    std::printf("   GetIdCardData(20)                       %8.1f us\n", bench::summarize(field).median);
    std::printf("   GetIdCardData(28), a card's first call  %8.1f us  (makes the PNG)\n", firstUs);
    std::printf("   GetIdCardData(28), later calls          %8.1f us  (%zu bytes)\n", bench::summarize(withPhoto).median,
                whole.size());
    std::printf("   GetIdCardPhoto (+ DeleteObject)         %8.1f us  = %.2fx the faster bare load\n", photoMedian,
                goals.photoOverBare);
    std::printf("   qxLoadImage + qxCreateDDB + release     %8.1f us\n", bench::summarize(viaQx).median);
    std::printf("   bare: read the file, CreateDIBitmap     %8.1f us\n", bench::summarize(bare).median);
    std::printf("   bare: LoadImage(LR_LOADFROMFILE)        %8.1f us  (%d calls a round each)\n",
                bench::summarize(loadImage).median, perRound);
}

void verdicts(const Goals& g) {
    std::printf("\nGoals\n");
    auto goal = [](const char* what, double value, double limit, const char* unit) {
        std::printf("   %-62s %9.4f %-4s (<= %g)  %s\n", what, value, unit, limit, value <= limit ? "met" : "NOT MET");
    };
    goal("stop latency max, minus the rest of the pass in flight", g.stopOverheadMaxMs, 5, "ms");
    goal("overhead outside the vendor per pass, log to a file (mean)", g.overheadLogFileMs, 1, "ms");
    goal("the same in bare round trips to the server", g.overheadRoundTrips, 12, "");
    goal("pass wall / vendor at 100 ms per read, log file on", g.ratioAt100LogOn, 1.01, "");
    std::printf("   %-62s %9.4f %-4s (< 0.1)   %s\n", "idle polling, no card", g.idlePercentNoCard, "%",
                g.idlePercentNoCard < 0.1 ? "met" : "NOT MET");
    std::printf("   %-62s %9.4f %-4s (< 0.1)   %s\n", "idle polling, a card left on", g.idlePercentCard, "%",
                g.idlePercentCard < 0.1 ? "met" : "NOT MET");
    goal("GetIdCardPhoto over a bare load and DDB", g.photoOverBare, 1.2, "x");
}

}  // namespace

int main(int argc, char** argv) {
    Plan plan;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            plan.scale = 0.25;
        } else if (std::strcmp(argv[i], "--full") == 0) {
            plan.scale = 4;
        } else {
            std::fprintf(stderr, "usage: bench.exe [--quick | --full]\n");
            return 2;
        }
    }
    try {
        World w;
        std::printf("recogn.dll benchmark (scale %.2f): simulated reader and photo decoder, reference qx.dll\n",
                    plan.scale);
        Goals goals;
        passRatios(w, plan, goals);
        overheads(w, plan, goals);
        cardToCallback(w, plan);
        stopLatency(w, plan, goals);
        idleCpu(w, plan, goals);
        photo(w, plan, goals);
        verdicts(goals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
