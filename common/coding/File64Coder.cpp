#include "coding/File64Coder.h"

#include <cstdint>

#include "qbwin/files.h"

using namespace qbwin;

namespace {

constexpr std::size_t kBytesPerLine = 48;

}  // namespace

bool File64Coder::EncodeFile(const std::string& destination, const std::string& source)
{
    File in;
    if (in.Open(source, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None) != ERROR_SUCCESS)
        return false;
    File out;
    if (out.Open(destination, FileAccess::Write, FileDisposition::OpenAlways, FileShare::None) != ERROR_SUCCESS)
        return false;
    for (;;) {
        std::uint8_t line[kBytesPerLine] = {};
        std::size_t read = 0;
        // A failed read is not the end of the file: the text would be a truncated document.
        if (in.Read(line, sizeof line, &read) != ERROR_SUCCESS)
            return false;
        if (read == 0)
            break;
        Encode(line, static_cast<std::uint32_t>(read));
        if (out.Write(GetEncoded(), EncodedLength()) != ERROR_SUCCESS || out.Write("\n", 1) != ERROR_SUCCESS)
            return false;
    }
    // The last lines may still sit in the file's buffer: only Close knows they reached the disk.
    return out.Close() == ERROR_SUCCESS;
}
