// A Submit request carries whole documents as Base64 text inside its Data elements. Holding
// such a request as a DOM would hold every document in memory as text, so the request is read
// once, as a stream, by a scanner that follows just enough of XML's lexical rules (tags and
// their quoted attribute values, comments, CDATA sections, processing instructions and
// declarations) to tell where each Data element's content begins and ends. The content is
// decoded as it passes, into a sink per element; everything else is kept as the request's
// skeleton, which is then parsed as XML as usual. The n-th Data element of the skeleton's DOM,
// in document order, is the n-th the scanner opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qbpeer {

// RFC 4648 Base64 fed in pieces. White space may stand anywhere (lines of any length); the
// text must end on a whole group, and padding may only close it.
class Base64Decoder {
public:
    // Appends the bytes decoded so far to `out`; false once the text is invalid.
    bool Feed(std::string_view text, std::string& out);
    // False when the text stopped inside a group.
    bool Finish();
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string text);

    std::uint32_t group_ = 0;
    int count_ = 0;          // characters of the current group
    int padding_ = 0;        // "=" in the current group
    bool closed_ = false;    // a padded group has ended the data
    std::uint64_t offset_ = 0;
    std::string error_;
};

// Receives the decoded content of each Data element, in order.
class DataSink {
public:
    virtual ~DataSink() = default;
    // False (with the reason) when the bytes cannot be kept; that ends the scan.
    virtual bool Begin(std::size_t index, std::string& error) = 0;
    virtual bool Write(std::string_view bytes, std::string& error) = 0;
    virtual bool End(std::string& error) = 0;
};

class DataScanner {
public:
    explicit DataScanner(DataSink& sink);

    // False when the request cannot be split (markup inside a Data element, a sink failure).
    bool Feed(std::string_view bytes);
    bool Finish();

    const std::string& Skeleton() const { return skeleton_; }
    std::size_t DataCount() const { return decoders_.size(); }
    // Why the content of the n-th Data element is not Base64; empty when it is.
    const std::string& DecodeError(std::size_t index) const { return decodeErrors_[index]; }
    const std::string& Error() const { return error_; }

private:
    enum class State { Text, Open, Tag, Comment, CData, Instruction, Declaration, Data, DataOpen, Failed };

    std::size_t Step(std::string_view bytes);
    std::size_t InText(std::string_view bytes);
    std::size_t InOpen(std::string_view bytes);
    std::size_t InTag(std::string_view bytes);
    std::size_t Until(std::string_view bytes, std::string_view end);
    std::size_t InData(std::string_view bytes);
    bool EndTag();
    bool BeginData();
    bool DecodeAndWrite(std::string_view text);
    bool EndData();
    bool Fail(std::string text);
    std::size_t RefuseNul();

    DataSink& sink_;
    State state_ = State::Text;
    std::string skeleton_;
    std::string pending_;        // the start of a markup whose kind is not known yet
    std::string name_;           // local name of the tag being read, as far as it matters
    bool nameDone_ = false;
    bool endTag_ = false;
    char quote_ = 0;
    char last_ = 0;              // the tag's last byte before ">" (a "/" closes it at once)
    std::string terminator_;     // of the comment, CDATA section, ... being read
    std::size_t matched_ = 0;    // bytes of the terminator seen
    std::vector<Base64Decoder> decoders_;
    std::vector<std::string> decodeErrors_;
    std::string decoded_;
    std::string error_;
};

}  // namespace qbpeer
