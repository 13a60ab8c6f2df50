#include "peer/data_scanner.h"

#include <array>
#include <cstring>

namespace qbpeer {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeAlphabet()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < digits.size(); ++i)
        table[static_cast<unsigned char>(digits[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr std::array<std::uint8_t, 256> kAlphabet = MakeAlphabet();

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Hex(unsigned char c)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

constexpr std::size_t kMaxName = 64;   // a longer local name is not "Data" anyway

}  // namespace

bool Base64Decoder::Fail(std::string text)
{
    error_ = std::move(text) + " (at character " + std::to_string(offset_) + " of the data)";
    return false;
}

bool Base64Decoder::Feed(std::string_view text, std::string& out)
{
    if (!error_.empty())
        return false;
    for (const char c : text) {
        if (IsSpace(c)) {
            ++offset_;
            continue;
        }
        if (closed_)
            return Fail("text after the padding that ended the data");
        if (c == '=') {
            if (count_ < 2)
                return Fail("padding too early in a group of four characters");
            ++padding_;
        } else {
            const std::uint8_t value = kAlphabet[static_cast<unsigned char>(c)];
            if (value == kInvalid)
                return Fail("the character " + Hex(static_cast<unsigned char>(c)) + " is not Base64");
            if (padding_ > 0)
                return Fail("a character after padding");
            group_ = group_ << 6 | value;
        }
        ++offset_;
        if (++count_ < 4)
            continue;
        const std::uint32_t bits = group_ << (6 * padding_);
        const int bytes = 3 - padding_;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(bits >> (16 - 8 * i) & 0xFF);
        closed_ = padding_ > 0;
        group_ = 0;
        count_ = 0;
        padding_ = 0;
    }
    return true;
}

bool Base64Decoder::Finish()
{
    if (!error_.empty())
        return false;
    return count_ == 0 || Fail("the data ends inside a group of four characters");
}

DataScanner::DataScanner(DataSink& sink)
    : sink_(sink)
{
}

bool DataScanner::Feed(std::string_view bytes)
{
    while (!bytes.empty() && state_ != State::Failed)
        bytes.remove_prefix(Step(bytes));
    return state_ != State::Failed;
}

bool DataScanner::Finish()
{
    if (state_ == State::Failed)
        return false;
    if (state_ == State::Data || state_ == State::DataOpen)
        return Fail("The request ends inside a Data element.");
    // Anything else left open makes the skeleton ill-formed, which its parse reports.
    return true;
}

// XML has no NUL, and pugixml would read one as the end of the document, leaving the rest
// unseen while the scanner went on: the two must never disagree on what the request holds.
std::size_t DataScanner::RefuseNul()
{
    Fail("The request is not well-formed XML: it holds a NUL byte.");
    return 0;
}

bool DataScanner::Fail(std::string text)
{
    error_ = std::move(text);
    state_ = State::Failed;
    return false;
}

std::size_t DataScanner::Step(std::string_view bytes)
{
    switch (state_) {
    case State::Text: return InText(bytes);
    case State::Open: return InOpen(bytes);
    case State::Tag: return InTag(bytes);
    case State::Comment:
    case State::CData:
    case State::Instruction:
    case State::Declaration: return Until(bytes, terminator_);
    case State::Data: return InData(bytes);
    case State::DataOpen:
        if (bytes.front() != '/') {
            Fail("The Data element may hold only Base64 text, no markup.");
            return 0;
        }
        if (!EndData())
            return 0;
        skeleton_ += "</";
        endTag_ = true;
        name_.clear();
        nameDone_ = false;
        quote_ = 0;
        state_ = State::Tag;
        return 1;
    case State::Failed: break;
    }
    return bytes.size();
}

std::size_t DataScanner::InText(std::string_view bytes)
{
    const void* lt = std::memchr(bytes.data(), '<', bytes.size());
    const std::size_t run = lt ? static_cast<const char*>(lt) - bytes.data() : bytes.size();
    if (std::memchr(bytes.data(), '\0', run))
        return RefuseNul();
    if (!lt) {
        skeleton_.append(bytes);
        return bytes.size();
    }
    skeleton_.append(bytes.substr(0, run + 1));
    pending_ = "<";
    state_ = State::Open;
    return run + 1;
}

// After "<": an end tag, a processing instruction, a comment, CDATA, a declaration or a start
// tag. Only "<!" needs more than one byte to tell.
std::size_t DataScanner::InOpen(std::string_view bytes)
{
    const char c = bytes.front();
    if (c == '\0')
        return RefuseNul();
    if (pending_ == "<") {
        if (c == '!') {
            pending_ += c;
            skeleton_ += c;
            return 1;
        }
        if (c == '?') {
            skeleton_ += c;
            terminator_ = "?>";
            matched_ = 0;
            state_ = State::Instruction;
            return 1;
        }
        endTag_ = c == '/';
        if (endTag_)
            skeleton_ += c;
        name_.clear();
        nameDone_ = false;
        quote_ = 0;
        last_ = 0;
        state_ = State::Tag;
        return endTag_ ? 1 : 0;
    }
    for (const std::string_view opener : {std::string_view("<!--"), std::string_view("<![CDATA[")}) {
        const std::string next = pending_ + c;
        if (!opener.starts_with(next))
            continue;
        pending_ = next;
        skeleton_ += c;
        if (pending_.size() == opener.size()) {
            terminator_ = opener.size() == 4 ? "-->" : "]]>";
            matched_ = 0;
            state_ = opener.size() == 4 ? State::Comment : State::CData;
        }
        return 1;
    }
    terminator_ = ">";
    matched_ = 0;
    state_ = State::Declaration;
    return 0;
}

std::size_t DataScanner::InTag(std::string_view bytes)
{
    std::size_t i = 0;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0')
            return RefuseNul();
        skeleton_ += c;
        if (quote_) {
            if (c == quote_)
                quote_ = 0;
            last_ = c;
            continue;
        }
        if (!nameDone_) {
            if (IsSpace(c) || c == '/' || c == '>') {
                nameDone_ = true;
            } else {
                // Only the local name counts, however long the prefix before it.
                if (c == ':')
                    name_.clear();
                else if (name_.size() <= kMaxName)
                    name_ += c;
                last_ = c;
                continue;
            }
        }
        if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '>') {
            ++i;
            return EndTag() ? i : 0;
        }
        last_ = c;
    }
    return i;
}

bool DataScanner::EndTag()
{
    state_ = State::Text;
    if (endTag_ || name_ != "Data")
        return true;
    if (!BeginData())
        return false;
    return last_ == '/' ? EndData() : true;
}

std::size_t DataScanner::Until(std::string_view bytes, std::string_view end)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i++];
        if (c == '\0')
            return RefuseNul();
        skeleton_ += c;
        if (c == end[matched_]) {
            if (++matched_ == end.size()) {
                state_ = State::Text;
                return i;
            }
        } else {
            // Every terminator is a run of one repeated byte then ">": a longer run still
            // leaves the last ones matched ("--->" closes a comment).
            matched_ = (matched_ > 0 && c == end[matched_ - 1]) ? matched_ : (c == end[0] ? 1 : 0);
        }
    }
    return i;
}

std::size_t DataScanner::InData(std::string_view bytes)
{
    const void* lt = std::memchr(bytes.data(), '<', bytes.size());
    const std::size_t run = lt ? static_cast<const char*>(lt) - bytes.data() : bytes.size();
    if (!DecodeAndWrite(bytes.substr(0, run)))
        return 0;
    if (!lt)
        return run;
    state_ = State::DataOpen;
    return run + 1;
}

bool DataScanner::BeginData()
{
    std::string error;
    if (!sink_.Begin(decoders_.size(), error))
        return Fail(error);
    decoders_.emplace_back();
    decodeErrors_.emplace_back();
    state_ = State::Data;
    return true;
}

bool DataScanner::DecodeAndWrite(std::string_view text)
{
    Base64Decoder& decoder = decoders_.back();
    decoded_.clear();
    if (!decoder.Feed(text, decoded_))
        decodeErrors_.back() = decoder.Error();   // the rest of this element is skipped
    std::string error;
    if (!decoded_.empty() && !sink_.Write(decoded_, error))
        return Fail(error);
    return true;
}

bool DataScanner::EndData()
{
    Base64Decoder& decoder = decoders_.back();
    if (decodeErrors_.back().empty() && !decoder.Finish())
        decodeErrors_.back() = decoder.Error();
    std::string error;
    if (!sink_.End(error))
        return Fail(error);
    state_ = State::Text;
    return true;
}

}  // namespace qbpeer
