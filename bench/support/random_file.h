// Incompressible test documents, the same bytes for the same size and seed in every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbbench {

// False when the file cannot be written whole.
bool WriteRandomFile(const std::string& path, std::size_t size, std::uint64_t seed = 0x9E3779B97F4A7C15ull);

}  // namespace qbbench
