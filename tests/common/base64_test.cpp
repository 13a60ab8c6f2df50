#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "coding/File64Coder.h"
#include "qbwin/files.h"
#include "support/fresh_profile.h"

using namespace qbwin;
using qbtest::ReadFile;
using qbtest::WriteFile;

namespace {

const std::uint8_t* Bytes(std::string_view s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::string Encoded(Base64Coder& coder)
{
    return std::string(coder.GetEncoded(), coder.EncodedLength());
}

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(gen());
    return bytes;
}

// Written from RFC 4648, independent of the coder: strict about length and padding.
std::optional<std::string> DecodeBase64(std::string_view text)
{
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::uint32_t bits = 0;
        int pad = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at + i];
            if (c == '=' && last && i >= 2) {
                ++pad;
                bits <<= 6;
                continue;
            }
            const auto value = kAlphabet.find(c);
            if (value == std::string_view::npos || pad > 0)
                return std::nullopt;
            bits = bits << 6 | static_cast<std::uint32_t>(value);
        }
        out += static_cast<char>(bits >> 16);
        if (pad < 2)
            out += static_cast<char>(bits >> 8 & 0xFF);
        if (pad < 1)
            out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

// Checks the line structure of a file's text and gives back what it decodes to.
std::optional<std::string> DecodeLines(const std::string& text)
{
    std::string joined;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lf = text.find('\n', at);
        if (lf == std::string::npos)
            return std::nullopt;  // every line ends with a line feed
        const std::size_t length = lf - at;
        const bool lastLine = lf + 1 == text.size();
        if (length == 0 || length > 64 || (!lastLine && length != 64))
            return std::nullopt;
        joined.append(text, at, length);
        at = lf + 1;
    }
    return DecodeBase64(joined);
}

struct IoFault {
    int failRead = 0, failWrite = 0, reads = 0, writes = 0;
};
IoFault g_fault;

ssize_t FaultyRead(int fd, void* buffer, std::size_t size)
{
    if (++g_fault.reads == g_fault.failRead) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buffer, size);
}

ssize_t FaultyWrite(int fd, const void* data, std::size_t size)
{
    if (++g_fault.writes == g_fault.failWrite) {
        errno = EIO;
        return -1;
    }
    return ::write(fd, data, size);
}

// Makes the nth read(2) or write(2) of the file layer fail while it lives.
class InjectedFault {
public:
    InjectedFault(int failRead, int failWrite)
    {
        g_fault = {failRead, failWrite};
        SetFileIoForTesting(&kIo);
    }
    ~InjectedFault() { SetFileIoForTesting(nullptr); }
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

private:
    static constexpr FileIo kIo{&FaultyRead, &FaultyWrite};
};

class File64Test : public qbtest::ProfileTest {
protected:
    std::string TempPath()
    {
        std::string path;
        EXPECT_EQ(CreateTempFile("Qlbk", path), ERROR_SUCCESS);
        return path;
    }
    std::string Source(const std::string& bytes)
    {
        const std::string path = profile_.path("source.bin");
        WriteFile(path, bytes);
        return path;
    }
    // Both files must be free again: nothing may keep a handle after the coder returns.
    static void ExpectReleased(const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        File probe;
        EXPECT_EQ(probe.Open(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None), ERROR_SUCCESS)
            << path;
    }

    File64Coder coder_;
};

}  // namespace

TEST(Base64CoderTest, EncodesTheRfcVectors)
{
    struct Case {
        std::string_view bytes, text;
    } const cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\0\0\0", 3), "AAAA"},
        {std::string_view("\0", 1), "AA=="},
        {"\xfb\xff", "+/8="},
        {"\xff\xff\xff", "////"},
        {"\x14\xfb\x9c\x03\xd9\x7e", "FPucA9l+"},
    };
    Base64Coder coder;
    for (const auto& c : cases) {
        coder.Encode(Bytes(c.bytes), static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(Encoded(coder), c.text) << c.text;
        EXPECT_EQ(coder.GetEncoded()[coder.EncodedLength()], '\0') << c.text;
        EXPECT_EQ(coder.DecodedLength(), c.bytes.size());
    }
}

TEST(Base64CoderTest, FreshCoderHasAnEmptyText)
{
    Base64Coder coder;
    EXPECT_STREQ(coder.GetEncoded(), "");
    coder.Encode(nullptr, 0);
    EXPECT_STREQ(coder.GetEncoded(), "");
    EXPECT_EQ(coder.EncodedLength(), 0u);
}

// Buffers grow to the next multiple of 4096 above the size asked for and never shrink.
TEST(Base64CoderTest, BuffersGrowInBlocksOf4096)
{
    struct Case {
        std::uint32_t bytes, inputCapacity, textCapacity;
    } const cases[] = {
        {1, 4096, 4096},     {2047, 4096, 4096},  {2048, 4096, 8192},
        {3000, 4096, 8192},  {4095, 4096, 8192},  {4096, 8192, 12288},
    };
    for (const auto& c : cases) {
        Base64Coder coder;
        const std::string bytes = RandomBytes(c.bytes, c.bytes);
        coder.Encode(Bytes(bytes), c.bytes);
        EXPECT_EQ(coder.DecodedCapacity(), c.inputCapacity) << c.bytes;
        EXPECT_EQ(coder.EncodedCapacity(), c.textCapacity) << c.bytes;
        EXPECT_EQ(DecodeBase64(Encoded(coder)), bytes) << c.bytes;
    }

    Base64Coder coder;
    coder.ReserveEncoded(4096);
    EXPECT_EQ(coder.EncodedCapacity(), 8192u);
    coder.ReserveEncoded(8192);
    EXPECT_EQ(coder.EncodedCapacity(), 8192u) << "a capacity of n is enough";
    EXPECT_THROW(coder.ReserveEncoded(0xFFFFFFFFu), std::bad_alloc);
}

TEST(Base64CoderTest, ShorterTextAfterALongerOneLeavesNothingBehind)
{
    Base64Coder coder;
    const std::string large = RandomBytes(3000, 1);
    coder.Encode(Bytes(large), 3000);
    coder.Encode(Bytes("foo"), 3);
    EXPECT_STREQ(coder.GetEncoded(), "Zm9v");
    EXPECT_EQ(coder.EncodedCapacity(), 8192u);
    for (std::uint32_t i = 4; i < coder.EncodedCapacity(); ++i)
        ASSERT_EQ(coder.GetEncoded()[i], '\0') << i;
}

TEST_F(File64Test, EncodesFilesInLinesOf64)
{
    const std::size_t sizes[] = {0, 1, 2, 3, 47, 48, 49, 96, 97, 3 * 1024 * 1024 + 17};
    for (const std::size_t size : sizes) {
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        const std::string destination = TempPath();
        ASSERT_TRUE(coder_.EncodeFile(destination, Source(bytes))) << size;
        const std::string text = ReadFile(destination);
        EXPECT_EQ(text.size(), size == 0 ? 0 : (size + 2) / 3 * 4 + (size + 47) / 48) << size;
        EXPECT_EQ(DecodeLines(text), bytes) << size;
        DeleteFile(destination);
    }
}

TEST_F(File64Test, LinesOfKnownFiles)
{
    const std::string bytes48(48, '\xff');
    const std::string line(64, '/');
    struct Case {
        std::string bytes, text;
    } const cases[] = {
        {"", ""},
        {"f", "Zg==\n"},
        {bytes48, line + "\n"},
        {bytes48 + "f", line + "\nZg==\n"},
        {bytes48 + "fo", line + "\nZm8=\n"},
    };
    for (const auto& c : cases) {
        const std::string destination = TempPath();
        ASSERT_TRUE(coder_.EncodeFile(destination, Source(c.bytes)));
        EXPECT_EQ(ReadFile(destination), c.text);
    }
}

// The destination is written from its start and keeps what lies beyond the new text.
TEST_F(File64Test, DestinationIsNotTruncated)
{
    const std::string destination = TempPath();
    WriteFile(destination, std::string(10, 'X'));
    ASSERT_TRUE(coder_.EncodeFile(destination, Source("foo")));
    EXPECT_EQ(ReadFile(destination), "Zm9v\nXXXXX");

    const std::string created = profile_.path("new.b64");
    ASSERT_TRUE(coder_.EncodeFile(created, Source("foo")));
    EXPECT_EQ(ReadFile(created), "Zm9v\n");
}

TEST_F(File64Test, FailuresGiveFalse)
{
    const std::string document = RandomBytes(200 * 1024, 7);
    const std::string folder = profile_.path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    struct Case {
        const char* what;
        std::string source, destination;
        int failRead, failWrite;  // nth system call of the file layer that fails, 0 for none
    } const cases[] = {
        {"missing source", profile_.path("missing"), profile_.path("out1"), 0, 0},
        {"source is a folder", folder, profile_.path("out2"), 0, 0},
        {"destination in a missing folder", Source(document), profile_.path("none/out"), 0, 0},
        {"destination is a folder", Source(document), folder, 0, 0},
        {"destination on a full disk", Source(document), "/dev/full", 0, 0},
        {"first read fails", Source(document), profile_.path("out3"), 1, 0},
        {"read fails in the middle", Source(document), profile_.path("out4"), 2, 0},
        {"write fails", Source(document), profile_.path("out5"), 0, 1},
        {"last write fails", Source("short"), profile_.path("out6"), 0, 1},
    };
    for (const auto& c : cases) {
        {
            InjectedFault fault(c.failRead, c.failWrite);
            EXPECT_FALSE(coder_.EncodeFile(c.destination, c.source)) << c.what;
        }
        ExpectReleased(c.source);
        if (c.destination != "/dev/full")
            ExpectReleased(c.destination);
    }
    EXPECT_FALSE(FileExists(profile_.path("out1"))) << "no destination without a source";
}

TEST_F(File64Test, FilesInUseElsewhereAreRefused)
{
    const std::string source = Source("document");
    const std::string destination = TempPath();
    {
        File holder;
        ASSERT_EQ(holder.Open(source, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
        EXPECT_FALSE(coder_.EncodeFile(destination, source));
    }
    {
        File holder;
        ASSERT_EQ(holder.Open(destination, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
        EXPECT_FALSE(coder_.EncodeFile(destination, source));
    }
    EXPECT_TRUE(coder_.EncodeFile(destination, source));
    EXPECT_EQ(DecodeLines(ReadFile(destination)), "document");
}
