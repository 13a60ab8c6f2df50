#include "support/random_file.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace qbbench {

bool WriteRandomFile(const std::string& path, std::size_t size, std::uint64_t seed)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(1 << 13);
    std::uint64_t x = seed | 1;  // xorshift never leaves zero
    for (std::size_t written = 0; out && written < size;) {
        for (auto& word : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        const std::size_t n = std::min(size - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
    out.close();
    return static_cast<bool>(out);
}

}  // namespace qbbench
