// Pattern text → syntax tree → matcher program.
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

#include "program.h"
#include "qbwin/regex.h"

namespace qbwin::regex {
namespace detail {
namespace {

// Deep enough for any pattern a person writes; it keeps a hostile pattern from exhausting the
// parser's stack. Groups, negations and each stacked repeat count one level.
constexpr int kMaxNesting = 200;

enum class Kind { Empty, Char, Any, Class, LineStart, LineEnd, Sequence, Alternation, Repeat, Group, BackRef, Not };

struct Node {
    Kind kind = Kind::Empty;
    char32_t ch = 0;
    std::size_t index = 0;  // class, match group
    bool optional = false;  // Repeat: may match zero times
    bool unbounded = false; // Repeat: may match more than once
    bool lazy = false;
    bool nullable = true;   // can match the empty text
    std::vector<Node> children;
};

Node Leaf(Kind kind, bool nullable)
{
    Node n;
    n.kind = kind;
    n.nullable = nullable;
    return n;
}

Node Literal(char32_t c)
{
    Node n = Leaf(Kind::Char, false);
    n.ch = c;
    return n;
}

Node Repeat(Node body, bool optional, bool unbounded, bool lazy = false)
{
    Node n = Leaf(Kind::Repeat, optional || body.nullable);
    n.optional = optional;
    n.unbounded = unbounded;
    n.lazy = lazy;
    n.children.push_back(std::move(body));
    return n;
}

Node Sequence(std::vector<Node> parts)
{
    if (parts.size() == 1)
        return std::move(parts.front());
    Node n = Leaf(Kind::Sequence, std::all_of(parts.begin(), parts.end(), [](const Node& p) { return p.nullable; }));
    n.children = std::move(parts);
    return n;
}

Node Alternation(std::vector<Node> choices)
{
    if (choices.size() == 1)
        return std::move(choices.front());
    Node n = Leaf(Kind::Alternation, std::any_of(choices.begin(), choices.end(), [](const Node& c) { return c.nullable; }));
    n.children = std::move(choices);
    return n;
}

struct Failure {
    ParseError error;
};

void SortRanges(CharClass& cls)
{
    auto& r = cls.ranges;
    std::sort(r.begin(), r.end());
    std::size_t out = 0;
    for (std::size_t i = 1; i < r.size(); ++i) {
        if (r[i].first <= r[out].second + 1)
            r[out].second = std::max(r[out].second, r[i].second);
        else
            r[++out] = r[i];
    }
    r.resize(r.empty() ? 0 : out + 1);
}

class Parser {
public:
    Parser(std::string_view pattern, Program& program) : program_(program)
    {
        for (std::size_t pos = 0; pos < pattern.size();) {
            const Decoded d = DecodeAt(pattern, pos);
            chars_.push_back(d.ch);
            pos += d.length;
        }
    }

    Node Run()
    {
        Node root = ParseAlternation(0);
        if (!AtEnd())
            throw Failure{ParseError::Unexpected};  // a ")" or "}" that opens nothing
        if (highestBackRef_ && *highestBackRef_ >= program_.groups)
            throw Failure{ParseError::InvalidGroup};
        return root;
    }

private:
    bool AtEnd() const { return pos_ >= chars_.size(); }
    bool At(char32_t c) const { return !AtEnd() && chars_[pos_] == c; }
    bool Take(char32_t c)
    {
        if (!At(c))
            return false;
        ++pos_;
        return true;
    }
    bool EndsSequence() const { return AtEnd() || At(U'|') || At(U')') || At(U'}'); }

    static void CheckDepth(int depth)
    {
        if (depth > kMaxNesting)
            throw Failure{ParseError::TooDeep};
    }

    Node ParseAlternation(int depth)
    {
        std::vector<Node> choices;
        choices.push_back(ParseSequence(depth));
        while (Take(U'|'))
            choices.push_back(ParseSequence(depth));
        return Alternation(std::move(choices));
    }

    Node ParseSequence(int depth)
    {
        std::vector<Node> parts;
        while (!EndsSequence())
            parts.push_back(ParsePiece(depth));
        if (parts.empty())
            return Leaf(Kind::Empty, true);
        return Sequence(std::move(parts));
    }

    // An atom with its repeats, or "!" before one.
    Node ParsePiece(int depth)
    {
        if (Take(U'!')) {
            CheckDepth(depth + 1);
            if (EndsSequence())
                throw Failure{ParseError::Unexpected};
            Node n = Leaf(Kind::Not, true);
            n.children.push_back(ParsePiece(depth + 1));
            return n;
        }
        Node atom = ParseAtom(depth);
        while (At(U'*') || At(U'+') || At(U'?')) {
            const char32_t op = chars_[pos_++];
            const bool lazy = Take(U'?');
            if (op != U'?' && atom.nullable)
                throw Failure{ParseError::EmptyRepeat};
            CheckDepth(++depth);
            atom = Repeat(std::move(atom), op != U'+', op != U'?', lazy);
        }
        return atom;
    }

    Node ParseAtom(int depth)
    {
        const std::size_t start = pos_;
        const char32_t c = chars_[pos_++];
        switch (c) {
        case U'*':
        case U'+':
        case U'?':
            throw Failure{ParseError::Unexpected};
        case U'(':
            return ParseEnclosed(depth, U')', ParseError::ParenExpected);
        case U'{': {
            const std::size_t group = program_.groups++;
            groupNullable_.emplace_back();
            Node n = Leaf(Kind::Group, true);
            n.index = group;
            n.children.push_back(ParseEnclosed(depth, U'}', ParseError::BraceExpected));
            n.nullable = n.children.front().nullable;
            groupNullable_[group] = n.nullable;
            return n;
        }
        case U'[':
            return ParseClass();
        case U'.':
            return Leaf(Kind::Any, false);
        case U'\\':
            return ParseEscape();
        case U'^':
            return start == 0 ? Leaf(Kind::LineStart, true) : Literal(c);
        case U'$':
            return start + 1 == chars_.size() ? Leaf(Kind::LineEnd, true) : Literal(c);
        default:
            return Literal(c);
        }
    }

    Node ParseEnclosed(int depth, char32_t close, ParseError missing)
    {
        CheckDepth(depth + 1);
        Node inner = ParseAlternation(depth + 1);
        if (!Take(close))
            throw Failure{missing};
        return inner;
    }

    Node AddClass(CharClass cls)
    {
        SortRanges(cls);
        Node n = Leaf(Kind::Class, false);
        n.index = program_.classes.size();
        program_.classes.push_back(std::move(cls));
        return n;
    }

    Node ClassNode(std::initializer_list<std::pair<char32_t, char32_t>> ranges, bool negated = false)
    {
        return AddClass(CharClass{ranges, negated});
    }

    char32_t ClassMember()
    {
        if (At(U'\\'))
            ++pos_;
        if (AtEnd())
            throw Failure{ParseError::BracketExpected};
        return chars_[pos_++];
    }

    Node ParseClass()
    {
        CharClass cls;
        cls.negated = Take(U'^');
        while (!At(U']')) {
            if (AtEnd())
                throw Failure{ParseError::BracketExpected};
            const char32_t low = ClassMember();
            char32_t high = low;
            // A "-" first, last or escaped stands for itself.
            if (At(U'-') && pos_ + 1 < chars_.size() && chars_[pos_ + 1] != U']') {
                ++pos_;
                high = ClassMember();
                if (high < low)
                    throw Failure{ParseError::InvalidRange};
            }
            cls.ranges.emplace_back(low, high);
        }
        ++pos_;
        if (cls.ranges.empty())
            throw Failure{ParseError::EmptyRange};
        return AddClass(std::move(cls));
    }

    Node ParseBackRef(char32_t first)
    {
        std::size_t group = first - U'0';
        while (!AtEnd() && chars_[pos_] >= U'0' && chars_[pos_] <= U'9') {
            if (group > (std::numeric_limits<std::uint32_t>::max() - 9) / 10)
                throw Failure{ParseError::InvalidGroup};
            group = group * 10 + (chars_[pos_++] - U'0');
        }
        highestBackRef_ = std::max(highestBackRef_.value_or(0), group);
        Node n = Leaf(Kind::BackRef, true);
        n.index = group;
        // A group not yet closed may still turn out to match nothing.
        n.nullable = group >= groupNullable_.size() || groupNullable_[group].value_or(true);
        return n;
    }

    Node ParseEscape()
    {
        if (AtEnd())
            throw Failure{ParseError::Unexpected};
        const char32_t c = chars_[pos_++];
        if (c >= U'0' && c <= U'9')
            return ParseBackRef(c);
        switch (c) {
        case U'a': return ClassNode({{U'a', U'z'}, {U'A', U'Z'}, {U'0', U'9'}});
        case U'b': return ClassNode({{U' ', U' '}, {U'\t', U'\t'}});
        case U'c': return ClassNode({{U'a', U'z'}, {U'A', U'Z'}});
        case U'd': return ClassNode({{U'0', U'9'}});
        case U'h': return ClassNode({{U'0', U'9'}, {U'a', U'f'}, {U'A', U'F'}});
        case U'n': return Newline();
        case U'q': return Alternation([this] {
                std::vector<Node> quoted;
                quoted.push_back(Quoted(U'"'));
                quoted.push_back(Quoted(U'\''));
                return quoted;
            }());
        case U'w': return Repeat(ClassNode({{U'a', U'z'}, {U'A', U'Z'}}), false, true);
        case U'z': return Repeat(ClassNode({{U'0', U'9'}}), false, true);
        default: return Literal(c);
        }
    }

    // CR, or LF with an optional CR before it: CR alone is tried first, as the platform does.
    Node Newline()
    {
        std::vector<Node> crlf;
        crlf.push_back(Repeat(Literal(U'\r'), true, false));
        crlf.push_back(Literal(U'\n'));
        std::vector<Node> choices;
        choices.push_back(Literal(U'\r'));
        choices.push_back(Sequence(std::move(crlf)));
        return Alternation(std::move(choices));
    }

    Node Quoted(char32_t quote)
    {
        std::vector<Node> parts;
        parts.push_back(Literal(quote));
        parts.push_back(Repeat(ClassNode({{quote, quote}}, true), true, true));
        parts.push_back(Literal(quote));
        return Sequence(std::move(parts));
    }

    Program& program_;
    std::vector<char32_t> chars_;
    std::size_t pos_ = 0;
    std::vector<std::optional<bool>> groupNullable_;  // by match group; nothing while it is open
    std::optional<std::size_t> highestBackRef_;
};

class Compiler {
public:
    explicit Compiler(Program& program) : program_(program) {}

    void Emit(const Node& n)
    {
        switch (n.kind) {
        case Kind::Empty: break;
        case Kind::Char: Add(Op::Char, program_.caseInsensitive ? FoldCase(n.ch) : n.ch); break;
        case Kind::Any: Add(Op::Any); break;
        case Kind::Class: Add(Op::Class, n.index); break;
        case Kind::LineStart: Add(Op::LineStart); break;
        case Kind::LineEnd: Add(Op::LineEnd); break;
        case Kind::Sequence:
            for (const Node& part : n.children)
                Emit(part);
            break;
        case Kind::Alternation: EmitAlternation(n); break;
        case Kind::Repeat: EmitRepeat(n); break;
        case Kind::Group:
            Add(Op::Save, 2 * n.index);
            Emit(n.children.front());
            Add(Op::Save, 2 * n.index + 1);
            break;
        case Kind::BackRef: Add(Op::BackRef, n.index); break;
        case Kind::Not: {
            const std::size_t look = Add(Op::Not);
            Emit(n.children.front());
            Add(Op::Accept);
            Code(look).a = Here();
            break;
        }
        }
    }

private:
    std::uint32_t Here() const { return static_cast<std::uint32_t>(program_.code.size()); }
    Instruction& Code(std::size_t at) { return program_.code[at]; }

    std::size_t Add(Op op, std::size_t a = 0, std::size_t b = 0)
    {
        program_.code.push_back({op, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
        return program_.code.size() - 1;
    }

    // A split whose preferred branch is "go on" (the next instruction) for a greedy repeat and
    // "leave" for a lazy one.
    void SetSplit(std::size_t at, std::uint32_t goOn, std::uint32_t leave, bool lazy)
    {
        Code(at).a = lazy ? leave : goOn;
        Code(at).b = lazy ? goOn : leave;
    }

    void EmitAlternation(const Node& n)
    {
        std::vector<std::size_t> jumps;
        for (std::size_t i = 0; i + 1 < n.children.size(); ++i) {
            const std::size_t split = Add(Op::Split);
            Code(split).a = Here();
            Emit(n.children[i]);
            jumps.push_back(Add(Op::Jump));
            Code(split).b = Here();
        }
        Emit(n.children.back());
        for (std::size_t jump : jumps)
            Code(jump).a = Here();
    }

    void EmitRepeat(const Node& n)
    {
        const Node& body = n.children.front();
        if (!n.optional) {  // one or more: body, then maybe again
            const std::uint32_t top = Here();
            Emit(body);
            const std::size_t split = Add(Op::Split);
            SetSplit(split, top, Here(), n.lazy);
            return;
        }
        const std::size_t split = Add(Op::Split);
        Emit(body);
        if (n.unbounded)
            Add(Op::Jump, split);
        SetSplit(split, static_cast<std::uint32_t>(split + 1), Here(), n.lazy);
    }

    Program& program_;
};

bool StartsAnchored(const Node& root)
{
    if (root.kind == Kind::Sequence)
        return root.children.front().kind == Kind::LineStart;
    return root.kind == Kind::LineStart;
}

}  // namespace

bool CharClass::Contains(char32_t c, bool caseInsensitive) const
{
    auto in = [this](char32_t x) {
        auto it = std::upper_bound(ranges.begin(), ranges.end(), x,
                                   [](char32_t v, const auto& r) { return v < r.first; });
        return it != ranges.begin() && x <= std::prev(it)->second;
    };
    const bool found = in(c) || (caseInsensitive && OtherCase(c) != c && in(OtherCase(c)));
    return found != negated;
}

}  // namespace detail

std::optional<Pattern> Pattern::Parse(std::string_view pattern, bool caseInsensitive, ParseError* error)
{
    auto program = std::make_shared<detail::Program>();
    program->caseInsensitive = caseInsensitive;
    try {
        const detail::Node root = detail::Parser(pattern, *program).Run();
        detail::Compiler(*program).Emit(root);
        program->code.push_back({detail::Op::Accept});
        program->anchored = detail::StartsAnchored(root);
    } catch (const detail::Failure& failure) {
        if (error)
            *error = failure.error;
        return std::nullopt;
    }
    if (error)
        *error = ParseError::None;
    return Pattern(std::move(program));
}

std::size_t Pattern::GroupCount() const
{
    return program_->groups;
}

}  // namespace qbwin::regex
