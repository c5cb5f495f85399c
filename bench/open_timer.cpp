// Times opening a file as the editor does (SurfelFileReader::read: reading, parsing, estimating
// what the file lacks, the surfels made): the best of N runs, on all the cores the process may
// use. bench/compare_open3d.py sets it against Open3D's reader of the same file.
//
//   open_timer FILE [RUNS]   prints "open FILE SECONDS SURFELS"
#include "SurfelFileReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: open_timer FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::atoi(argv[2]) : 5;
    if (runs < 1 || runs > 1000) {
        std::fprintf(stderr, "open_timer: RUNS must be 1 to 1000\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    double best = std::numeric_limits<double>::max();
    std::size_t surfels = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        SurfelFileReadResult result = SurfelFileReader::read(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result.object) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
        surfels = result.object->getSurfelCollection()->getNofSurfels();
        best = std::min(best, seconds);
    }
    std::printf("open %s %.4f %zu\n", argv[1], best, surfels);
    return 0;
}
