// options.h - the command line of the soak and stress programs: "--quick"
// for the short run, "--<name> N" (N > 0) for each count.
#ifndef BENCH_OPTIONS_H
#define BENCH_OPTIONS_H

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace bench {

struct CountOption {
    const char* name;  // "--passes"
    int* value;
};

// Applies the arguments in order: quick() for "--quick", a count for its
// option. False for anything else, a missing or a non-positive count.
inline bool parseOptions(int argc, char** argv, std::initializer_list<CountOption> counts,
                         const std::function<void()>& quick) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick();
            continue;
        }
        const CountOption* match = nullptr;
        for (const CountOption& c : counts)
            if (std::strcmp(argv[i], c.name) == 0) match = &c;
        if (match == nullptr || i + 1 >= argc) return false;
        *match->value = std::atoi(argv[++i]);
        if (*match->value <= 0) return false;
    }
    return true;
}

}  // namespace bench

#endif
