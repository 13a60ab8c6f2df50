// The source form of dialog templates, read at build time by qbrc (which refuses a template
// that does not read) and at run time by the dialog layer: one reader for both.
//
//   # a comment
//   DIALOG  0, 0, 186, 121                       position and size in dialog units
//   STYLE   DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
//   EXSTYLE WS_EX_CONTROLPARENT                  optional
//   CAPTION "Quillbrook Error"                   optional
//   FONT    8, "MS Shell Dlg"                    optional (this is the default)
//   CONTROL "OK", IDOK, Button, BS_DEFPUSHBUTTON | WS_TABSTOP, 69, 100, 50, 14
//   CONTROL "#20000", -1, Static, SS_ICON, 7, 7, 20, 20
//   INIT    20040, CB_ADDSTRING, "sandbox"       initialisation data (optional)
//
// One CONTROL line per control, in tab order: text, id (a number or IDOK, IDCANCEL, IDYES,
// IDNO, IDC_STATIC), class, style, x, y, width, height and an optional extended style. A
// control is WS_CHILD | WS_VISIBLE unless its style says NOT WS_VISIBLE. Styles are names
// or numbers joined by "|". Strings take the escapes \" \\ \n \t. An INIT line gives a
// string the framework's dialog sends to a control of the template, in the order written,
// before its first data exchange: CB_ADDSTRING to a combo box or LB_ADDSTRING to a list box.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

#include "qbwin/controls.h"
#include "qbwin/date_picker.h"
#include "qbwin/list_view.h"
#include "qbwin/dialog.h"

namespace qbwin {

namespace {

struct Named {
    std::string_view name;
    DWORD value;
};

constexpr Named kStyles[] = {
    {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED}, {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME}, {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP}, {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME}, {"WS_EX_TOPMOST", WS_EX_TOPMOST},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE}, {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
    {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
    {"DS_3DLOOK", DS_3DLOOK}, {"DS_FIXEDSYS", DS_FIXEDSYS}, {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_SETFOREGROUND", DS_SETFOREGROUND}, {"DS_CONTROL", DS_CONTROL},
    {"DS_CENTER", DS_CENTER}, {"DS_SHELLFONT", DS_SHELLFONT},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_ICON", SS_ICON},
    {"SS_BLACKRECT", SS_BLACKRECT}, {"SS_GRAYRECT", SS_GRAYRECT}, {"SS_WHITERECT", SS_WHITERECT},
    {"SS_BLACKFRAME", SS_BLACKFRAME}, {"SS_GRAYFRAME", SS_GRAYFRAME}, {"SS_WHITEFRAME", SS_WHITEFRAME},
    {"SS_SIMPLE", SS_SIMPLE}, {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP}, {"SS_BITMAP", SS_BITMAP},
    {"SS_ETCHEDHORZ", SS_ETCHEDHORZ}, {"SS_ETCHEDVERT", SS_ETCHEDVERT}, {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
    {"SS_NOTIFY", SS_NOTIFY}, {"SS_CENTERIMAGE", SS_CENTERIMAGE}, {"SS_REALSIZEIMAGE", SS_REALSIZEIMAGE},
    {"SS_SUNKEN", SS_SUNKEN},
    {"ES_LEFT", ES_LEFT}, {"ES_CENTER", ES_CENTER}, {"ES_RIGHT", ES_RIGHT}, {"ES_MULTILINE", ES_MULTILINE},
    {"ES_UPPERCASE", ES_UPPERCASE}, {"ES_LOWERCASE", ES_LOWERCASE}, {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {"ES_NOHIDESEL", ES_NOHIDESEL},
    {"ES_READONLY", ES_READONLY}, {"ES_WANTRETURN", ES_WANTRETURN}, {"ES_NUMBER", ES_NUMBER},
    {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT}, {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
    {"CBS_SIMPLE", CBS_SIMPLE}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL}, {"CBS_SORT", CBS_SORT}, {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"CBS_NOINTEGRALHEIGHT", CBS_NOINTEGRALHEIGHT},
    {"LVS_REPORT", LVS_REPORT}, {"LVS_LIST", LVS_LIST}, {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS}, {"LVS_EDITLABELS", LVS_EDITLABELS},
    {"LVS_OWNERDRAWFIXED", LVS_OWNERDRAWFIXED}, {"LVS_ALIGNLEFT", LVS_ALIGNLEFT},
    {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER}, {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
    {"DTS_SHORTDATEFORMAT", DTS_SHORTDATEFORMAT}, {"DTS_UPDOWN", DTS_UPDOWN}, {"DTS_SHOWNONE", DTS_SHOWNONE},
    {"DTS_LONGDATEFORMAT", DTS_LONGDATEFORMAT}, {"DTS_TIMEFORMAT", DTS_TIMEFORMAT},
    {"DTS_RIGHTALIGN", DTS_RIGHTALIGN},
    {"PBS_SMOOTH", PBS_SMOOTH}, {"CCS_TOP", CCS_TOP}, {"CCS_BOTTOM", CCS_BOTTOM}, {"SBARS_SIZEGRIP", SBARS_SIZEGRIP},
};

constexpr std::pair<std::string_view, int> kIds[] = {
    {"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT}, {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE},
    {"IDYES", IDYES}, {"IDNO", IDNO}, {"IDC_STATIC", IDC_STATIC},
};

constexpr std::pair<std::string_view, UINT> kInitMessages[] = {
    {"CB_ADDSTRING", CB_ADDSTRING}, {"LB_ADDSTRING", LB_ADDSTRING},
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Fields separated by commas outside strings.
std::optional<std::vector<std::string_view>> Fields(std::string_view s, std::string& error)
{
    std::vector<std::string_view> fields;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (quoted && s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && s[i] == ',') {
            fields.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (quoted) {
        error = "a string is not closed";
        return std::nullopt;
    }
    fields.push_back(Trim(s.substr(start)));
    return fields;
}

std::optional<std::string> String(std::string_view s, std::string& error)
{
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
        error = "expected a string in double quotes";
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        default:
            error = std::string("unknown escape \\") + s[i];
            return std::nullopt;
        }
    }
    return out;
}

std::optional<long> Number(std::string_view s)
{
    const bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex)
        s.remove_prefix(2);
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, hex ? 16 : 10);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

// "A | B | NOT C": the bits to set and the bits to clear.
bool Style(std::string_view s, DWORD& set, DWORD& cleared, std::string& error)
{
    set = cleared = 0;
    while (!s.empty()) {
        const std::size_t bar = s.find('|');
        std::string_view term = Trim(s.substr(0, bar));
        s = bar == std::string_view::npos ? std::string_view() : s.substr(bar + 1);
        const bool negated = term.substr(0, 4) == "NOT ";
        if (negated)
            term = Trim(term.substr(4));
        std::optional<DWORD> value;
        if (const auto number = Number(term))
            value = static_cast<DWORD>(*number);
        for (const Named& named : kStyles) {
            if (named.name == term)
                value = named.value;
        }
        if (!value) {
            error = "unknown style " + std::string(term);
            return false;
        }
        (negated ? cleared : set) |= *value;
    }
    return true;
}

bool Rectangle(const std::vector<std::string_view>& fields, std::size_t first, std::array<int, 4>& out,
               std::string& error)
{
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = Number(fields[first + i]);
        if (!number) {
            error = "expected a number, found \"" + std::string(fields[first + i]) + "\"";
            return false;
        }
        out[i] = static_cast<int>(*number);
    }
    return true;
}

bool Control(std::string_view rest, DialogItem& item, std::string& error)
{
    const auto fields = Fields(rest, error);
    if (!fields)
        return false;
    if (fields->size() != 8 && fields->size() != 9) {
        error = "expected CONTROL \"text\", id, class, style, x, y, width, height[, extended style]";
        return false;
    }
    const auto text = String((*fields)[0], error);
    if (!text)
        return false;
    item.text = *text;
    const std::string_view id = (*fields)[1];
    std::optional<long> number = Number(id);
    for (const auto& [name, value] : kIds) {
        if (name == id)
            number = value;
    }
    if (!number) {
        error = "unknown control id " + std::string(id);
        return false;
    }
    item.id = static_cast<int>(*number);
    std::string_view className = (*fields)[2];
    if (!className.empty() && className.front() == '"') {
        const auto unquoted = String(className, error);
        if (!unquoted)
            return false;
        item.className = *unquoted;
    } else {
        item.className = className;
    }
    if (item.className.empty()) {
        error = "a control needs a class";
        return false;
    }
    DWORD set = 0, cleared = 0, exSet = 0, exCleared = 0;
    if (!Style((*fields)[3], set, cleared, error) ||
        (fields->size() == 9 && !Style((*fields)[8], exSet, exCleared, error)))
        return false;
    item.style = (WS_CHILD | WS_VISIBLE | set) & ~cleared;
    item.exStyle = exSet & ~exCleared;
    std::array<int, 4> rect;
    if (!Rectangle(*fields, 4, rect, error))
        return false;
    item.x = rect[0], item.y = rect[1], item.cx = rect[2], item.cy = rect[3];
    return true;
}

bool Init(std::string_view rest, DialogInitItem& item, std::string& error)
{
    const auto fields = Fields(rest, error);
    if (!fields)
        return false;
    const auto id = fields->size() == 3 ? Number((*fields)[0]) : std::nullopt;
    if (!id) {
        error = "expected INIT id, message, \"text\"";
        return false;
    }
    item.id = static_cast<int>(*id);
    item.message = 0;
    for (const auto& [name, value] : kInitMessages) {
        if (name == (*fields)[1])
            item.message = value;
    }
    if (!item.message) {
        error = "unknown initialisation message " + std::string((*fields)[1]);
        return false;
    }
    const auto text = String((*fields)[2], error);
    return text && (item.text = *text, true);
}

// Every INIT line names a control of the template.
bool InitTargetsExist(const DialogTemplate& dialog, std::string& error)
{
    for (const DialogInitItem& init : dialog.init) {
        const bool found = std::any_of(dialog.items.begin(), dialog.items.end(),
                                       [&init](const DialogItem& item) { return item.id == init.id; });
        if (!found) {
            error = "INIT names control " + std::to_string(init.id) + ", which the dialog does not have";
            return false;
        }
    }
    return true;
}

bool Line(std::string_view keyword, std::string_view rest, DialogTemplate& out, bool& sized, std::string& error)
{
    DWORD set = 0, cleared = 0;
    if (keyword == "DIALOG") {
        const auto fields = Fields(rest, error);
        std::array<int, 4> rect;
        if (!fields || fields->size() != 4) {
            error = "expected DIALOG x, y, width, height";
            return false;
        }
        if (!Rectangle(*fields, 0, rect, error))
            return false;
        out.x = rect[0], out.y = rect[1], out.cx = rect[2], out.cy = rect[3];
        sized = true;
        return true;
    }
    if (keyword == "STYLE" || keyword == "EXSTYLE") {
        if (!Style(rest, set, cleared, error))
            return false;
        (keyword == "STYLE" ? out.style : out.exStyle) = set & ~cleared;
        return true;
    }
    if (keyword == "CAPTION") {
        const auto caption = String(rest, error);
        return caption && (out.caption = *caption, true);
    }
    if (keyword == "FONT") {
        const auto fields = Fields(rest, error);
        if (!fields || fields->size() != 2 || !Number((*fields)[0])) {
            error = "expected FONT points, \"face\"";
            return false;
        }
        const auto face = String((*fields)[1], error);
        if (!face)
            return false;
        out.pointSize = static_cast<int>(*Number((*fields)[0]));
        out.font = *face;
        return true;
    }
    if (keyword == "CONTROL") {
        DialogItem item;
        if (!Control(rest, item, error))
            return false;
        out.items.push_back(std::move(item));
        return true;
    }
    if (keyword == "INIT") {
        DialogInitItem item;
        if (!Init(rest, item, error))
            return false;
        out.init.push_back(std::move(item));
        return true;
    }
    error = "unknown keyword " + std::string(keyword);
    return false;
}

}  // namespace

bool ParseDialogTemplate(std::string_view source, DialogTemplate& out, std::string& error)
{
    out = DialogTemplate{};
    bool sized = false;
    int number = 0;
    while (!source.empty()) {
        ++number;
        const std::size_t end = source.find('\n');
        std::string_view line = Trim(source.substr(0, end));
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t gap = line.find_first_of(" \t");
        const std::string_view keyword = line.substr(0, gap);
        const std::string_view rest = gap == std::string_view::npos ? std::string_view() : Trim(line.substr(gap));
        if (!Line(keyword, rest, out, sized, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    if (!sized) {
        error = "no DIALOG line gives the dialog's size";
        return false;
    }
    return InitTargetsExist(out, error);
}

}  // namespace qbwin
