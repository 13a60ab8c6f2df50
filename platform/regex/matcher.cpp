// The backtracking matcher. Choices left open and captures to undo live on one explicit stack,
// so a long text never deepens the call stack; only a negation runs a nested match.
#include <limits>

#include "program.h"
#include "qbwin/regex.h"

namespace qbwin::regex {
namespace detail {

Decoded DecodeAt(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    const Decoded stray{kStrayByteBase + lead, 1};
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t ch, minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, ch = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, ch = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, ch = lead & 0x07, minimum = 0x10000;
    } else {
        return stray;
    }
    if (text.size() - pos < length)
        return stray;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return stray;
        ch = (ch << 6) | (byte(pos + i) & 0x3F);
    }
    if (ch < minimum || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return stray;
    return {ch, length};
}

namespace {

constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

enum class Outcome { Matched, Failed, Exhausted };

class Matcher {
public:
    Matcher(const Program& program, std::string_view text, std::uint64_t budget)
        : program_(program), text_(text), budget_(budget), slots_(2 * program.groups, kUnset)
    {
    }

    // Runs from pc at pos until an Accept. A nested run (a negation) leaves the captures as it
    // found them; the outermost keeps those of its match.
    Outcome Run(std::uint32_t pc, std::size_t pos, std::size_t& end, bool nested = false)
    {
        const std::size_t base = stack_.size();
        for (;;) {
            if (steps_ >= budget_)
                return Outcome::Exhausted;
            ++steps_;
            const Instruction& in = program_.code[pc];
            bool ok = true;
            switch (in.op) {
            case Op::Char:
            case Op::Any:
            case Op::Class:
                ok = MatchCharacter(in, pos);
                ++pc;
                break;
            case Op::LineStart:
                ok = pos == 0;
                ++pc;
                break;
            case Op::LineEnd:
                ok = pos == text_.size();
                ++pc;
                break;
            case Op::Split:
                stack_.push_back({Frame::Retry, in.b, pos});
                pc = in.a;
                break;
            case Op::Jump:
                pc = in.a;
                break;
            case Op::Save:
                stack_.push_back({Frame::Restore, in.a, slots_[in.a]});
                slots_[in.a] = pos;
                ++pc;
                break;
            case Op::BackRef:
                ok = MatchBackRef(in.a, pos);
                ++pc;
                break;
            case Op::Not: {
                std::size_t ignored;
                const Outcome inner = Run(pc + 1, pos, ignored, true);
                if (inner == Outcome::Exhausted)
                    return inner;
                ok = inner == Outcome::Failed;
                pc = in.a;
                break;
            }
            case Op::Accept:
                end = pos;
                if (nested)
                    Unwind(base);
                else
                    stack_.clear();
                return Outcome::Matched;
            }
            if (!ok && !Backtrack(base, pc, pos))
                return Outcome::Failed;
        }
    }

    std::optional<std::string_view> Group(std::size_t group) const
    {
        const std::size_t start = slots_[2 * group], end = slots_[2 * group + 1];
        if (start == kUnset || end == kUnset || start > end)
            return std::nullopt;
        return text_.substr(start, end - start);
    }

private:
    struct Frame {
        enum Kind : std::uint8_t { Retry, Restore } kind;
        std::uint32_t target;  // Retry: instruction; Restore: capture slot
        std::size_t value;     // Retry: position; Restore: the slot's earlier value
    };

    bool MatchCharacter(const Instruction& in, std::size_t& pos) const
    {
        if (pos >= text_.size())
            return false;
        const Decoded d = DecodeAt(text_, pos);
        bool ok = true;
        if (in.op == Op::Char)
            ok = (program_.caseInsensitive ? FoldCase(d.ch) : d.ch) == in.a;
        else if (in.op == Op::Class)
            ok = program_.classes[in.a].Contains(d.ch, program_.caseInsensitive);
        pos += d.length;
        return ok;
    }

    // A group that has not matched matches nothing. Each character compared costs a step, so
    // the budget also bounds long back-references.
    bool MatchBackRef(std::size_t group, std::size_t& pos)
    {
        const std::optional<std::string_view> captured = Group(group);
        if (!captured)
            return false;
        for (std::size_t i = 0; i < captured->size();) {
            if (pos >= text_.size() || ++steps_ > budget_)
                return false;
            const Decoded want = DecodeAt(*captured, i), got = DecodeAt(text_, pos);
            const bool same = program_.caseInsensitive ? FoldCase(want.ch) == FoldCase(got.ch) : want.ch == got.ch;
            if (!same)
                return false;
            i += want.length;
            pos += got.length;
        }
        return true;
    }

    bool Backtrack(std::size_t base, std::uint32_t& pc, std::size_t& pos)
    {
        while (stack_.size() > base) {
            const Frame f = stack_.back();
            stack_.pop_back();
            if (f.kind == Frame::Restore) {
                slots_[f.target] = f.value;
                continue;
            }
            pc = f.target;
            pos = f.value;
            return true;
        }
        return false;
    }

    void Unwind(std::size_t base)
    {
        std::uint32_t pc;
        std::size_t pos;
        while (Backtrack(base, pc, pos)) {
        }
    }

    const Program& program_;
    std::string_view text_;
    std::uint64_t budget_;
    std::uint64_t steps_ = 0;
    std::vector<std::size_t> slots_;
    std::vector<Frame> stack_;
};

}  // namespace
}  // namespace detail

MatchResult Pattern::Match(std::string_view text, Captures* captures) const
{
    detail::Matcher matcher(*program_, text, budget_);
    for (std::size_t start = 0;;) {
        std::size_t end = 0;
        switch (matcher.Run(0, start, end)) {
        case detail::Outcome::Exhausted:
            return MatchResult::BudgetExhausted;
        case detail::Outcome::Matched:
            if (captures) {
                captures->whole = text.substr(start, end - start);
                captures->groups.clear();
                for (std::size_t g = 0; g < program_->groups; ++g)
                    captures->groups.push_back(matcher.Group(g));
            }
            return MatchResult::Matched;
        case detail::Outcome::Failed:
            break;
        }
        if (program_->anchored || start >= text.size())
            return MatchResult::NotMatched;
        start += detail::DecodeAt(text, start).length;
    }
}

}  // namespace qbwin::regex
