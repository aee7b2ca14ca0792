// The generated text files of the benchmarks: lines of varied length and
// random bytes from a small alphabet, written once into a scratch directory
// and used again by later runs while they are big enough.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace bench {

// The large generated files the benchmarks read: name and size.
struct text_file {
    const char* file;
    long long bytes;
};
constexpr text_file TEXT_FILES[] = {
    {"text-100mb.txt", 100LL << 20},
    {"text-1gb.txt", 1LL << 30},
};

// Writes lines of 0..98 bytes plus LF (50 bytes a line on average) until
// the file holds about `target` bytes; answers the number of lines.
inline long long generate(const std::string& path, long long target)
{
    struct stat status;
    std::string count_path = path + ".lines";
    if (stat(path.c_str(), &status) == 0 && status.st_size >= target) {
        if (FILE* f = fopen(count_path.c_str(), "r")) {
            long long lines = 0;
            if (fscanf(f, "%lld", &lines) == 1 && lines > 0) {
                fclose(f);
                return lines;
            }
            fclose(f);
        }
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789\t(){};=+-*/";
    std::vector<char> chunk;
    chunk.reserve(1 << 20);
    uint64_t state = 0x9e3779b97f4a7c15ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    long long written = 0;
    long long lines = 0;
    while (written < target) {
        chunk.clear();
        while (chunk.size() < (1u << 20) - 128) {
            uint64_t r = next();
            int length = static_cast<int>(r % 99);
            for (int i = 0; i < length; i++) {
                r = r * 6364136223846793005ull + 1442695040888963407ull;
                chunk.push_back(alphabet[(r >> 40) % (sizeof alphabet - 1)]);
            }
            chunk.push_back('\n');
            lines++;
        }
        fwrite(chunk.data(), 1, chunk.size(), f);
        written += static_cast<long long>(chunk.size());
    }
    fclose(f);
    if (FILE* c = fopen(count_path.c_str(), "w")) {
        fprintf(c, "%lld\n", lines);
        fclose(c);
    }
    return lines;
}

} // namespace bench
