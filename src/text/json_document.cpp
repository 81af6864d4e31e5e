/*
 * Holds one JSON value behind root_ and reads and writes it through paths written like script
 * member expressions, for example "a.b[2]" or "[0].x". Each path is split into steps and walked
 * with script rules: resolve gives a value, undefined or an error, and getters turn undefined and
 * errors into empty text, 0 or a null document. Setters find the container through assignableSlot,
 * which never creates intermediate members, and then slotValue, which creates a missing last
 * member or pads an array with nulls. Output follows the script engine's compact stringify. Input
 * passes a nesting-depth check and UTF-8 repair before it is parsed. ordered_json keeps members in
 * the order they were parsed or added.
 */
#include "text/json_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "text/codepage.h"

namespace quillet {
namespace {

using Json = nlohmann::ordered_json;

// ---- Paths -----------------------------------------------------------------------------

struct Step {
    // True for a "[digits]" step and false for a ".name" step.
    bool isIndex = false;
    std::string name;       // member name, or the index as text
    std::size_t index = 0;  // for isIndex
};

// Every byte from 0x80 up counts as a letter, so a non-ASCII name in UTF-8 is accepted byte by
// byte.
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// Splits the text that follows "da" (".a.b[2]", "[0].x", or "") into steps; nullopt where the
// expression would not compile.
std::optional<std::vector<Step>> parseSteps(std::string_view suffix) {
    std::vector<Step> steps;
    std::size_t i = 0;
    // Each step must begin with "." or "["; any other byte, including a space or a stray "]",
    // rejects the whole path. For example, ".a.b[2]" gives the steps a, b and index 2.
    while (i < suffix.size()) {
        Step step;
        if (suffix[i] == '.') {
            std::size_t start = ++i;
            // A dot must be followed by an identifier start, so ".1a" and a trailing "." both
            // fail.
            if (i >= suffix.size() || !isIdentifierStart(suffix[i])) {
                return std::nullopt;
            }
            while (i < suffix.size() && isIdentifierPart(suffix[i])) {
                ++i;
            }
            step.name = std::string(suffix.substr(start, i - start));
        } else if (suffix[i] == '[') {
            std::size_t start = ++i;
            while (i < suffix.size() && suffix[i] >= '0' && suffix[i] <= '9') {
                ++i;
            }
            // Brackets hold only decimal digits, so "[]", "[-1]", "[x]" and an unclosed "[" all
            // fail.
            if (i == start || i >= suffix.size() || suffix[i] != ']') {
                return std::nullopt;
            }
            step.isIndex = true;
            std::string_view digits = suffix.substr(start, i - start);
            auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), step.index);
            // The digits are all decimal, so the only failure left is overflow. The maximum index
            // makes every array lookup undefined, while the name keeps the digits so that an
            // object member can still be found.
            if (ec != std::errc()) {
                step.index = static_cast<std::size_t>(-1);  // beyond any array
                step.name = std::string(digits);
            } else {
                // Object lookups use this canonical name, so "[007]" on an object finds the member
                // "7".
                step.name = std::to_string(step.index);  // "007" names member "7"
            }
            ++i;
        } else {
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// da.path, da + path for a path beginning with "[", and da alone for an empty path when the
// operation allows it.
std::string targetSuffix(std::string_view path, bool emptyIsRoot) {
    // When emptyIsRoot is false, an empty path becomes ".", which parseSteps rejects. Reads then
    // see an error and writes find no slot, so only operations that pass true can reach the root
    // through an empty path.
    if (path.empty()) {
        return emptyIsRoot ? std::string() : std::string(".");
    }
    if (path.front() == '[') {
        return std::string(path);
    }
    return "." + std::string(path);
}

// Value means something was found, Undefined means the script would yield undefined, and Error
// means evaluation would throw or the path does not parse.
enum class Outcome { Value, Undefined, Error };

// value points into the document and stays valid only while the root is not changed. When it is
// null, computed holds the result.
struct Resolved {
    Outcome outcome = Outcome::Error;
    const Json* value = nullptr;
    Json computed;  // a value that is not stored in the document (an array's length)
    // get returns the stored value when there is one and the computed value otherwise.
    const Json& get() const { return value != nullptr ? *value : computed; }
};

// One member access as the script engine does it: reading from null or undefined throws,
// reading a missing member or from a number, string or boolean gives undefined.
Resolved stepInto(const Json& from, const Step& step) {
    Resolved r;
    // Only null throws at this point; resolve stops stepping out of undefined before a step is
    // taken.
    if (from.is_null()) {
        r.outcome = Outcome::Error;
        return r;
    }
    r.outcome = Outcome::Undefined;
    if (from.is_object()) {
        // An index step on an object looks up its name, so "[2]" finds the member "2".
        auto it = from.find(step.name);
        if (it != from.end()) {
            r.outcome = Outcome::Value;
            r.value = &*it;
        }
    } else if (from.is_array()) {
        // An index at or past the size, and any name other than "length", give undefined on an
        // array.
        if (step.isIndex && step.index < from.size()) {
            r.outcome = Outcome::Value;
            r.value = &from[step.index];
        } else if (!step.isIndex && step.name == "length") {
            r.outcome = Outcome::Value;
            r.computed = from.size();
        }
    } else if (from.is_string() && !step.isIndex && step.name == "length") {
        r.outcome = Outcome::Value;
        // A string's length is the size of toWide's result, not the UTF-8 byte count.
        r.computed = toWide(from.get_ref<const std::string&>()).size();
    }
    return r;
}

Resolved resolve(const Json& root, const std::string& suffix) {
    Resolved r;
    auto steps = parseSteps(suffix);
    if (!steps) {
        // A path that fails to parse returns the default Resolved, which is an error.
        return r;
    }
    r.outcome = Outcome::Value;
    r.value = &root;
    for (const Step& step : *steps) {
        // Stepping out of undefined throws. For example, with no a.x, "a.x" is undefined and
        // "a.x.y" is an error.
        if (r.outcome == Outcome::Undefined) {
            return Resolved{};  // reading a member of undefined throws
        }
        // A computed value is always a length. Stepping into it gives undefined, so
        // "list.length.n" is undefined and one further step is an error.
        if (r.value == nullptr) {
            // A computed value is a number: its members are undefined.
            Resolved undefined;
            undefined.outcome = Outcome::Undefined;
            r = std::move(undefined);
            continue;
        }
        const Json& from = *r.value;
        r = stepInto(from, step);
    }
    return r;
}

// The place an assignment writes to: the container and the last step; nullptr when the
// assignment would throw or do nothing.
struct Slot {
    // Null when nothing may be written; last is meaningful only when container is set.
    Json* container = nullptr;
    Step last;
};

// Every step except the last must resolve to a stored value, so a missing parent or a length ends
// the walk and no parent is created. The final container must be an object or an array; a write
// into a string, number or boolean finds no slot.
Slot assignableSlot(Json& root, const std::string& suffix) {
    Slot slot;
    auto steps = parseSteps(suffix);
    if (!steps || steps->empty()) {
        return slot;
    }
    Json* current = &root;
    for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
        Resolved r = stepInto(*current, (*steps)[i]);
        if (r.outcome != Outcome::Value || r.value == nullptr) {
            return slot;
        }
        // The cast only removes the const that stepInto adds, because root itself is mutable.
        current = const_cast<Json*>(r.value);
    }
    if (current->is_object() || current->is_array()) {
        slot.container = current;
        slot.last = steps->back();
    }
    return slot;
}

// The slot's value, created when missing; nullptr where a script engine would set a property
// that JSON cannot hold (a named member of an array).
Json* slotValue(const Slot& slot) {
    // On an object, operator[] creates a missing member with a null value.
    Json& c = *slot.container;
    if (c.is_object()) {
        return &c[slot.last.name];
    }
    // A named step on an array, or an index above 1 << 24, yields nullptr, and the caller then
    // writes nothing.
    if (!slot.last.isIndex || slot.last.index > (1u << 24)) {
        return nullptr;
    }
    // A short array is padded with nulls. For example, with size 2 and index 4, nulls are pushed
    // at 2, 3 and 4, giving size 5, and the target is the last of them.
    if (slot.last.index >= c.size()) {
        for (std::size_t k = c.size(); k <= slot.last.index; ++k) {
            c.push_back(nullptr);
        }
    }
    return &c[slot.last.index];
}

// ---- Values ----------------------------------------------------------------------------

// Counts nesting outside strings so that a deep text is refused before anything recurses.
bool withinDepth(std::string_view text) {
    // Only depth above kMaxDepth is refused. Unbalanced text passes here and is left to the parser
    // to reject.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skipping the byte after a backslash keeps an escaped quote from ending the
                // string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JsonDocument::kMaxDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> parseJson(std::string_view text) {
    if (!withinDepth(text)) {
        return std::nullopt;
    }
    // The parser keeps every byte of a run of blanks as it skips it, so an answer padded with
    // hundreds of megabytes of them would be held twice; blanks around the value mean nothing.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // When a first non-blank exists, a last one exists too, so the substring length is never
    // computed from npos.
    text = first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // Only text that needs repair is copied: an answer may be hundreds of megabytes.
    std::string repaired;
    if (!isValidUtf8(text)) {
        repaired = sanitizeUtf8(text);
        text = repaired;
    }
    try {
        // With exceptions turned off, a syntax error returns a discarded value; the catch still
        // handles exceptions from other failures, such as allocation.
        Json value = Json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Number to text the way script numbers print (shortest round trip, exponent past 1e21).
std::string scriptNumber(double value) {
    // NaN and the infinities print as null.
    if (!std::isfinite(value)) {
        return "null";
    }
    // Both +0 and -0 print "0".
    if (value == 0) {
        return "0";
    }
    char buf[64];
    // Scientific form with no precision gives the shortest digits that round-trip. For example,
    // 123.45 gives "1.2345e+02": the digits are "12345" and n is 3, so the second branch writes
    // "123.45".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, end);
    std::string sign;
    if (sci.front() == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    std::size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    int n = std::atoi(sci.c_str() + e + 1) + 1;  // position of the decimal point
    int k = static_cast<int>(digits.size());
    std::string out;
    // The integer form runs up to 21 digits. 1e20 gives "1" followed by 20 zeros, while 1e21 has n
    // of 22 and falls to the exponent form "1e+21".
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, static_cast<std::size_t>(n)) + "." +
              digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) {
            out += "." + digits.substr(1);
        }
        // The exponent is n - 1 with no leading zeros, always signed.
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return sign + out;
}

// Bytes from 0x80 up are copied raw, so UTF-8 text passes through unescaped.
void quoteString(const std::string& s, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[(c >> 4) & 0xF]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

// Compact JSON as the script engine's stringify writes it. Depth is bounded by parse.
void stringify(const Json& v, std::string& out) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
        case Json::value_t::binary:
            // Discarded and binary values have no JSON form, so they print as null.
            out += "null";
            break;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            // Integers print exactly, without going through the double formatting that
            // scriptNumber uses.
            out += std::to_string(v.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            out += scriptNumber(v.get<double>());
            break;
        case Json::value_t::string:
            quoteString(v.get_ref<const std::string&>(), out);
            break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& item : v) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                stringify(item, out);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                quoteString(it.key(), out);
                out.push_back(':');
                stringify(it.value(), out);
            }
            out.push_back('}');
            break;
        }
    }
}

// Undefined and errors give empty text, not "undefined".
std::string stringifyResolved(const Resolved& r) {
    if (r.outcome != Outcome::Value) {
        return {};
    }
    std::string out;
    stringify(r.get(), out);
    return out;
}

// Builds plain text rather than JSON: strings come out without quotes, true is "-1", false is "0",
// null is empty, and arrays and objects come out as compact JSON.
std::string valueText(const Resolved& r) {
    if (r.outcome != Outcome::Value) {
        return {};
    }
    const Json& v = r.get();
    if (v.is_number()) {
        // Integers are converted to double too. For example, 12345678901234567 gives
        // "1.234567890123e+016".
        return formatNumber13g(v.get<double>());
    }
    if (v.is_string()) {
        return v.get<std::string>();
    }
    if (v.is_boolean()) {
        return v.get<bool>() ? "-1" : "0";
    }
    if (v.is_null()) {
        return {};
    }
    std::string out;
    stringify(v, out);
    return out;
}

// The value of a text that a script engine would have evaluated, taken as JSON instead.
std::optional<Json> evaluatedValue(std::string_view text) {
    // Only JSON syntax is accepted, so a form that a script would accept but JSON does not, such
    // as a single-quoted string, yields nullopt.
    return parseJson(text);
}

// With raw set, the value must parse as JSON or nullopt is returned; otherwise the value is stored
// as a string after UTF-8 repair.
std::optional<Json> quotedOrRaw(std::string_view value, bool raw) {
    if (raw) {
        return evaluatedValue(value);
    }
    return Json(sanitizeUtf8(value));
}

}  // namespace

// The exponent is padded to at least three digits. For example, 1e20 prints "1e+20" and becomes
// "1e+020".
std::string formatNumber13g(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.13g", value);
    std::string out(buf);
    std::size_t e = out.find('e');
    // Padding is added only when at least one digit follows the exponent sign.
    if (e != std::string::npos && e + 2 < out.size()) {
        std::size_t digits = out.size() - (e + 2);
        if (digits < 3) {
            out.insert(e + 2, 3 - digits, '0');
        }
    }
    return out;
}

// root_ never holds a null pointer: every constructor, and the move that empties a source,
// installs a JSON object.
JsonDocument::JsonDocument() : root_(std::make_unique<Json>(Json::object())) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument& other)
    : root_(std::make_unique<Json>(*other.root_)) {}
// Copy assignment deep-copies the value into the existing root.
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
    if (this != &other) {
        *root_ = *other.root_;
    }
    return *this;
}
// The moved-from document is given a fresh empty object, so it stays usable.
JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : root_(std::exchange(other.root_, std::make_unique<Json>(Json::object()))) {}
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    // After the swap, the source holds this document's old value.
    std::swap(root_, other.root_);
    return *this;
}

// Resets the document to an empty object, as clear does.
void JsonDocument::init() {
    *root_ = Json::object();
}

bool JsonDocument::parse(std::string_view text) {
    // A parse failure leaves a JSON null root, not an empty object. Text that is just "null" also
    // returns false.
    auto value = parseJson(text);
    *root_ = value ? std::move(*value) : Json();
    return !root_->is_null();
}

std::string JsonDocument::toJson() const {
    std::string out;
    stringify(*root_, out);
    return out;
}

void JsonDocument::setValue(std::string_view path, std::string_view value, bool asValue) {
    if (asValue) {
        // With asValue set, the value is parsed as JSON, and an empty value means {}. Otherwise it
        // is stored as a string.
        setExpression(path, value.empty() ? std::string_view("{}") : value);
        return;
    }
    // An empty path finds no slot here, so the root cannot be set through this call; setRoot does
    // that.
    Slot slot = assignableSlot(*root_, targetSuffix(path, false));
    if (slot.container == nullptr) {
        return;
    }
    if (Json* target = slotValue(slot)) {
        *target = sanitizeUtf8(value);
    }
}

void JsonDocument::setExpression(std::string_view path, std::string_view expression) {
    auto value = evaluatedValue(expression);
    if (!value) {
        return;
    }
    Slot slot = assignableSlot(*root_, targetSuffix(path, false));
    if (slot.container == nullptr) {
        return;
    }
    if (Json* target = slotValue(slot)) {
        *target = std::move(*value);
    }
}

void JsonDocument::setNumber(std::string_view path, double number) {
    // NaN and the infinities are dropped without writing anything.
    if (!std::isfinite(number)) {
        return;
    }
    // The number travels as "%.13g" text, so it keeps 13 significant digits.
    double rounded = std::strtod(formatNumber13g(number).c_str(), nullptr);
    // For example, 0.1 + 0.2 (0.30000000000000004) is stored as 0.3.
    Slot slot = assignableSlot(*root_, targetSuffix(path, false));
    if (slot.container == nullptr) {
        return;
    }
    if (Json* target = slotValue(slot)) {
        *target = rounded;
    }
}

double JsonDocument::getNumber(std::string_view path) const {
    Resolved r = resolve(*root_, targetSuffix(path, false));
    if (r.outcome != Outcome::Value) {
        return 0;
    }
    const Json& v = r.get();
    if (v.is_number()) {
        return v.get<double>();
    }
    if (v.is_boolean()) {
        // true reads as -1, matching valueText.
        return v.get<bool>() ? -1 : 0;
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // Only a string that is entirely a finite number after trimming counts: " 12.5 " gives
        // 12.5, while "12px" and a blank string give 0.
        std::size_t b = s.find_first_not_of(" \t\r\n");
        std::size_t e = s.find_last_not_of(" \t\r\n");
        if (b == std::string::npos) {
            return 0;
        }
        std::string trimmed = s.substr(b, e - b + 1);
        char* end = nullptr;
        double d = std::strtod(trimmed.c_str(), &end);
        if (end == trimmed.c_str() + trimmed.size() && std::isfinite(d)) {
            return d;
        }
    }
    return 0;
}

std::string JsonDocument::getJson(std::string_view path) const {
    // Gives empty text for undefined and errors; a stored null gives "null".
    return stringifyResolved(resolve(*root_, targetSuffix(path, false)));
}

std::string JsonDocument::getValue(std::string_view path, bool asJson) const {
    Resolved r = resolve(*root_, targetSuffix(path, false));
    // asJson chooses stringify output; otherwise valueText gives the plain form.
    return asJson ? stringifyResolved(r) : valueText(r);
}

JsonDocument JsonDocument::getObject(std::string_view path) const {
    JsonDocument doc;
    Resolved r = resolve(*root_, targetSuffix(path, false));
    *doc.root_ = r.outcome == Outcome::Value ? r.get() : Json();
    return doc;
}

long long JsonDocument::count(std::string_view path) const {
    // A null root, left by a failed parse, always counts 0.
    if (root_->is_null()) {
        return 0;
    }
    // An empty path counts the root itself.
    Resolved r = resolve(*root_, targetSuffix(path, true));
    if (r.outcome == Outcome::Error) {
        return 0;
    }
    // Returns -2 for a missing or null value, 0 for an error or a scalar, and the size otherwise.
    // For example, on {"a":[1,2]}, "a" gives 2, "b" gives -2 and "b.c" gives 0.
    if (r.outcome == Outcome::Undefined || r.get().is_null()) {
        return -2;
    }
    const Json& v = r.get();
    if (v.is_array() || v.is_object()) {
        return static_cast<long long>(v.size());
    }
    return 0;
}

// With an empty path the root is the target; otherwise the last member is created as null when
// missing.
void JsonDocument::push(std::string_view value, std::string_view path, bool raw) {
    auto item = quotedOrRaw(value, raw);
    if (!item) {
        return;
    }
    Json* target = root_.get();
    if (!path.empty()) {
        Slot slot = assignableSlot(*root_, targetSuffix(path, false));
        if (slot.container == nullptr || (target = slotValue(slot)) == nullptr) {
            return;
        }
    }
    // A target that is not an array, including an existing object or string, is replaced by a new
    // array before the append. For example, path "list" on {} gives {"list":[item]}.
    if (!target->is_array()) {
        *target = Json::array();
    }
    target->push_back(std::move(*item));
}

JsonDocument JsonDocument::getElement(long long index, std::string_view path) const {
    // The result starts with a null root, so a negative index or a missing element returns a null
    // document.
    JsonDocument doc;
    *doc.root_ = Json();
    if (index < 0) {
        return doc;
    }
    // An empty path indexes the root as "[3]"; the path "a" becomes ".a[3]".
    Resolved r = resolve(*root_, targetSuffix(path, true) + "[" + std::to_string(index) + "]");
    if (r.outcome == Outcome::Value) {
        *doc.root_ = r.get();
    }
    return doc;
}

std::string JsonDocument::getElementValue(long long index, std::string_view path,
                                          bool asJson) const {
    if (index < 0) {
        return {};
    }
    Resolved r = resolve(*root_, targetSuffix(path, true) + "[" + std::to_string(index) + "]");
    return asJson ? stringifyResolved(r) : valueText(r);
}

// Writes through the root only. On an object root, the index becomes a member name such as "3"; an
// array root is padded with nulls.
void JsonDocument::setElement(long long index, std::string_view value, bool raw) {
    auto item = quotedOrRaw(value, raw);
    if (!item || index < 0) {
        return;
    }
    Slot slot = assignableSlot(*root_, "[" + std::to_string(index) + "]");
    if (slot.container == nullptr) {
        return;
    }
    if (Json* target = slotValue(slot)) {
        *target = std::move(*item);
    }
}

void JsonDocument::removeElement(long long index) {
    if (!root_->is_array()) {
        return;
    }
    long long size = static_cast<long long>(root_->size());
    if (index < 0) {
        // A negative index counts from the end and is clamped to 0. With size 3, -1 removes
        // element 2 and -5 removes element 0.
        index = std::max(0LL, index + size);
    }
    if (index < size) {
        root_->erase(static_cast<std::size_t>(index));
    }
}

// Unlike removeElement, an array element is set to null, so the length stays the same; a path with
// no slot changes nothing.
void JsonDocument::removeMember(std::string_view path) {
    Slot slot = assignableSlot(*root_, targetSuffix(path, false));
    if (slot.container == nullptr) {
        return;
    }
    Json& c = *slot.container;
    if (c.is_object()) {
        c.erase(slot.last.name);
    } else if (slot.last.isIndex && slot.last.index < c.size()) {
        c[slot.last.index] = nullptr;  // a deleted element leaves a hole
    }
}

void JsonDocument::reset(int kind) {
    // kNull also gives an empty object; any other kind leaves the root as it is.
    if (kind == kNull || kind == kObject) {
        *root_ = Json::object();
    } else if (kind == kArray) {
        *root_ = Json::array();
    }
}

void JsonDocument::setRoot(std::string_view value, bool raw) {
    // When raw parsing fails, the root keeps its old value.
    if (auto item = quotedOrRaw(value, raw)) {
        *root_ = std::move(*item);
    }
}

bool JsonDocument::has(std::string_view path) const {
    Resolved r = resolve(*root_, targetSuffix(path, false));
    // A member holding null counts as absent.
    return r.outcome == Outcome::Value && !r.get().is_null();
}

// Object names come in stored order and array indices as "0" to "n-1"; scalars, undefined and
// errors give an empty list and 0.
long long JsonDocument::memberNames(std::vector<std::string>& list, std::string_view path) const {
    list.clear();
    Resolved r = resolve(*root_, targetSuffix(path, true));
    if (r.outcome != Outcome::Value) {
        return 0;
    }
    const Json& v = r.get();
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            list.push_back(it.key());
        }
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            list.push_back(std::to_string(i));
        }
    }
    return static_cast<long long>(list.size());
}

int JsonDocument::typeOf(std::string_view path) const {
    Resolved r = resolve(*root_, targetSuffix(path, true));
    // An error maps to kOther and undefined to kNull, so a missing member and a stored null have
    // the same type.
    if (r.outcome == Outcome::Error) {
        return kOther;
    }
    if (r.outcome == Outcome::Undefined) {
        return kNull;
    }
    switch (r.get().type()) {
        case Json::value_t::null:
            return kNull;
        case Json::value_t::boolean:
            return kBoolean;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return kNumber;
        case Json::value_t::string:
            return kString;
        case Json::value_t::array:
            return kArray;
        case Json::value_t::object:
            return kObject;
        default:
            return kOther;
    }
}

void JsonDocument::clear() {
    *root_ = Json::object();
}

}  // namespace quillet
