// Parser and evaluator of index key expressions (accepted forms in key_expression.h).
//
// Grammar (recursive descent, depth-limited):
//   or      := and { ".OR." and }
//   and     := not { ".AND." not }
//   not     := (".NOT." | "!") not | compare
//   compare := sum [ ("=" | "==" | "!=" | "<>" | "#" | "<" | "<=" | ">" | ">=") sum ]
//   sum     := unary { ("+" | "-") unary }
//   unary   := ("-" | "+") unary | primary
//   primary := number | string | ".T." | ".F." | "(" or ")" | name [ "->" name ]
//            | function "(" [ or { "," or } ] ")"
// Every node gets its type and its static width (character length, numeric width) when parsed,
// so type errors are found before any record is read.
#include "tables/key_expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/clock.h"
#include "platform/text.h"

namespace rd::tables {

namespace expr {

enum class Op { Field, Const, Neg, Add, Sub, Compare, And, Or, Not, Call };
enum class Fn {
  Substr,
  Left,
  Right,
  Upper,
  Lower,
  Trim,
  Rtrim,
  Ltrim,
  Alltrim,
  Padr,
  Padl,
  Str,
  Val,
  Dtos,
  Descend,
  Iif
};
// Eq and Ne on text look only at the right side's length ("begins with"); ExactEq compares the
// whole text. For the other types Eq and ExactEq are the same.
enum class Cmp { Eq, ExactEq, Ne, Lt, Le, Gt, Ge };

// One operation of the parsed tree, owning its operands in args. The parser fixes type, width and
// decimals once; eval and call only read them, so one tree serves any number of records.
struct Node {
  Op op = Op::Const;
  Value::Type type = Value::Type::Character;
  int width = 0;     // character length / numeric width
  int decimals = 0;  // numeric decimals
  // Position in the field list given to compile, and the number handed to the FieldReader; set for
  // Op::Field only.
  int field = -1;
  Value constant;
  Fn fn = Fn::Substr;
  Cmp cmp = Cmp::Eq;
  std::vector<std::unique_ptr<Node>> args;
};

}  // namespace expr

namespace {

using expr::Cmp;
using expr::Fn;
using expr::Node;
using expr::Op;
using NodePtr = std::unique_ptr<Node>;
using T = Value::Type;

// parse_or, parse_not and parse_unary each count one level, so a pair of parentheses costs three:
// 15 nested pairs reach 48 and pass, the 16th fails.
constexpr int kMaxNesting = 48;
// Also bounds chains such as A+B+C, whose tree grows one level deeper with each term without
// adding to depth_; eval recurses down that tree.
constexpr size_t kMaxText = 255;
// Ceiling that make() puts on each node's width, and the largest length literal PADR, PADL and STR
// accept.
constexpr int kMaxWidth = 1024;

struct FunctionInfo {
  const char* name;
  Fn fn;
  int min_args;
  int max_args;
};

// Searched in order with the first hit taken. No two names here share their first four letters; a
// new one that did would be hidden in its short form by the earlier entry.
constexpr FunctionInfo kFunctions[] = {
    {"SUBSTR", Fn::Substr, 2, 3}, {"LEFT", Fn::Left, 2, 2},   {"RIGHT", Fn::Right, 2, 2},
    {"UPPER", Fn::Upper, 1, 1},   {"LOWER", Fn::Lower, 1, 1}, {"TRIM", Fn::Trim, 1, 1},
    {"RTRIM", Fn::Rtrim, 1, 1},   {"LTRIM", Fn::Ltrim, 1, 1}, {"ALLTRIM", Fn::Alltrim, 1, 1},
    {"PADR", Fn::Padr, 2, 3},     {"PADL", Fn::Padl, 2, 3},   {"STR", Fn::Str, 1, 3},
    {"VAL", Fn::Val, 1, 1},       {"DTOS", Fn::Dtos, 1, 1},   {"DESCEND", Fn::Descend, 1, 1},
    {"IIF", Fn::Iif, 3, 3},
};

using platform::upper_ascii;

// Expects the name in upper case. "DESC" finds DESCEND, while "SUB" finds nothing, being under
// four letters; STR, VAL and IIF match only in full. Null when nothing matches.
const FunctionInfo* find_function(const std::string& upper_name) {
  for (const FunctionInfo& f : kFunctions) {
    std::string_view full(f.name);
    if (upper_name == full) return &f;
    // Names may be shortened to four letters or more.
    if (upper_name.size() >= 4 && upper_name.size() < full.size() &&
        full.substr(0, upper_name.size()) == upper_name) {
      return &f;
    }
  }
  return nullptr;
}

const char* type_name(T t) {
  switch (t) {
    case T::Character:
      return "character";
    case T::Numeric:
      return "numeric";
    case T::Date:
      return "date";
    case T::Logical:
      return "logical";
  }
  return "?";
}

// Recursive descent over the text, one method per grammar level, for a single parse() call. A null
// NodePtr means failure all the way up, with the reason in error_. The text and the field list are
// referenced, not copied, and must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<FieldDef>& fields) : s_(text), fields_(fields) {}

  NodePtr parse(std::string* error) {
    NodePtr n = parse_or();
    // Blanks are skipped before the end test so that trailing ones are accepted. Anything else
    // left over is an error: "A = B = C" stops here at the second "=", since parse_compare takes
    // one comparison only.
    if (n && (skip_blanks(), pos_ < s_.size())) {
      fail("unexpected \"" + std::string(s_.substr(pos_, 10)) + "\"");
      n.reset();
    }
    if (!n) *error = error_;
    return n;
  }

 private:
  std::string_view s_;
  const std::vector<FieldDef>& fields_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;

  NodePtr fail(const std::string& what) {
    // The first message wins: it comes from the innermost spot, and callers that fail while
    // unwinding cannot replace it.
    if (error_.empty()) error_ = what;
    return nullptr;
  }
  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  // Moves past blanks even when the token does not match. That loses nothing, because blanks
  // between tokens carry no meaning and text literals are read without peek.
  bool peek(std::string_view token) {
    skip_blanks();
    return s_.substr(pos_, token.size()) == token;
  }
  bool take(std::string_view token) {
    if (!peek(token)) return false;
    pos_ += token.size();
    return true;
  }
  // Dotted words (.AND., .T.) compared without case.
  bool take_dotted(std::string_view word) {
    skip_blanks();
    if (s_.size() - pos_ < word.size()) return false;
    // Only the text is folded, so the word must be passed in upper case.
    if (upper_ascii(s_.substr(pos_, word.size())) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Counts a level for as long as the parsing function is on the stack; the destructor undoes it
  // on each return path, failures included.
  struct Depth {
    explicit Depth(int& d) : d_(d) { ++d_; }
    ~Depth() { --d_; }
    int& d_;
  };

  static NodePtr make(Op op, T type, int width, int decimals = 0) {
    auto n = std::make_unique<Node>();
    n->op = op;
    n->type = type;
    // Clamped to 0..kMaxWidth: joining two texts of 600 gives 1024, not 1200. No key length taken
    // from a node can therefore exceed the ceiling.
    n->width = width < 0 ? 0 : (width > kMaxWidth ? kMaxWidth : width);
    n->decimals = decimals;
    return n;
  }

  NodePtr parse_or() {
    Depth d(depth_);
    if (depth_ > kMaxNesting) return fail("nested too deeply");
    NodePtr left = parse_and();
    // Builds the tree to the left, so A .OR. B .OR. C is (A .OR. B) .OR. C. The operands come from
    // parse_and, which makes .AND. bind tighter. A type error in logical_pair returns null and
    // ends the loop.
    while (left && take_dotted(".OR.")) {
      NodePtr right = parse_and();
      if (!right) return nullptr;
      left = logical_pair(Op::Or, std::move(left), std::move(right));
    }
    return left;
  }
  NodePtr parse_and() {
    NodePtr left = parse_not();
    while (left && take_dotted(".AND.")) {
      NodePtr right = parse_not();
      if (!right) return nullptr;
      left = logical_pair(Op::And, std::move(left), std::move(right));
    }
    return left;
  }
  NodePtr logical_pair(Op op, NodePtr a, NodePtr b) {
    if (!a || !b) return nullptr;
    if (a->type != T::Logical || b->type != T::Logical) {
      return fail(std::string(op == Op::And ? ".AND." : ".OR.") + " needs logical values");
    }
    NodePtr n = make(op, T::Logical, 1);
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }
  NodePtr parse_not() {
    Depth d(depth_);
    if (depth_ > kMaxNesting) return fail("nested too deeply");
    // Stands above comparison, so .NOT. A = B negates the whole comparison. A "!" that begins "!="
    // is not taken as a negation.
    if (take_dotted(".NOT.") || (peek("!") && !peek("!=") && take("!"))) {
      NodePtr a = parse_not();
      if (!a) return nullptr;
      if (a->type != T::Logical) return fail(".NOT. needs a logical value");
      NodePtr n = make(Op::Not, T::Logical, 1);
      n->args.push_back(std::move(a));
      return n;
    }
    return parse_compare();
  }
  NodePtr parse_compare() {
    NodePtr left = parse_sum();
    if (!left) return nullptr;
    // Two-character operators come first because take() matches a prefix: with "<" tried before
    // "<=", the "=" would be left in front of the right operand.
    static const std::pair<const char*, Cmp> kOps[] = {
        {"==", Cmp::ExactEq}, {"!=", Cmp::Ne}, {"<>", Cmp::Ne}, {"<=", Cmp::Le}, {">=", Cmp::Ge},
        {"=", Cmp::Eq},       {"#", Cmp::Ne},  {"<", Cmp::Lt},  {">", Cmp::Gt}};
    for (const auto& [token, cmp] : kOps) {
      if (take(token)) {
        NodePtr right = parse_sum();
        if (!right) return nullptr;
        // Equal types are settled here, which lets compare() switch on the left value's type
        // alone.
        if (left->type != right->type) return fail(std::string("\"") + token + "\" on mixed types");
        NodePtr n = make(Op::Compare, T::Logical, 1);
        n->cmp = cmp;
        n->args.push_back(std::move(left));
        n->args.push_back(std::move(right));
        return n;
      }
    }
    return left;
  }
  NodePtr parse_sum() {
    NodePtr left = parse_unary();
    while (left) {
      bool plus = take("+");
      // A "-" that begins "->" belongs to a field reference and is not consumed as a minus.
      if (!plus && !(peek("-") && !peek("->") && take("-"))) break;
      NodePtr right = parse_unary();
      if (!right) return nullptr;
      left = arithmetic(plus, std::move(left), std::move(right));
    }
    return left;
  }
  // Chooses the result type from the operand types: text with text, number with number, date plus
  // or minus days, days plus date, and date minus date. Other pairs are reported as errors, so
  // eval needs no check of its own.
  NodePtr arithmetic(bool plus, NodePtr a, NodePtr b) {
    if (!a || !b) return nullptr;
    T ta = a->type, tb = b->type;
    NodePtr n;
    const char* sign = plus ? "+" : "-";
    if (ta == T::Character && tb == T::Character) {
      // Minus has the summed width as well, because it moves the left side's trailing blanks to
      // the end instead of dropping them.
      n = make(plus ? Op::Add : Op::Sub, T::Character, a->width + b->width);
    } else if (ta == T::Numeric && tb == T::Numeric) {
      // The wider operand sets the width, with no extra digit for a carry: 999 + 1 in two fields
      // of width 3 has width 3, and a key of that width is "***".
      n = make(plus ? Op::Add : Op::Sub, T::Numeric, std::max(a->width, b->width),
               std::max(a->decimals, b->decimals));
    } else if (ta == T::Date && tb == T::Numeric) {
      n = make(plus ? Op::Add : Op::Sub, T::Date, 8);
    } else if (plus && ta == T::Numeric && tb == T::Date) {
      n = make(Op::Add, T::Date, 8);
    } else if (!plus && ta == T::Date && tb == T::Date) {
      n = make(Op::Sub, T::Numeric, 10);
    } else {
      return fail(std::string("\"") + sign + "\" on " + type_name(ta) + " and " + type_name(tb));
    }
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }
  NodePtr parse_unary() {
    Depth d(depth_);
    if (depth_ > kMaxNesting) return fail("nested too deeply");
    bool minus = false;
    // A leading plus leaves no node and is accepted before a value of any type; minus demands a
    // number.
    if (take("+")) return parse_unary();
    if (peek("-") && !peek("->")) {
      take("-");
      minus = true;
    }
    if (!minus) return parse_primary();
    NodePtr a = parse_unary();
    if (!a) return nullptr;
    if (a->type != T::Numeric) return fail("\"-\" before a non-numeric value");
    NodePtr n = make(Op::Neg, T::Numeric, a->width, a->decimals);
    n->args.push_back(std::move(a));
    return n;
  }

  // The first character decides the form. Parentheses leave no node of their own, so (5) is still
  // a literal to constant_int.
  NodePtr parse_primary() {
    skip_blanks();
    if (pos_ >= s_.size()) return fail("unexpected end");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      NodePtr n = parse_or();
      if (!n) return nullptr;
      if (!take(")")) return fail("\")\" missing");
      return n;
    }
    if (c == '\'' || c == '"' || c == '[') {
      // There is no escape character: a text containing one kind of quote must be written in
      // another, as in "it's" or [say "x"].
      char close = c == '[' ? ']' : c;
      size_t end = s_.find(close, pos_ + 1);
      if (end == std::string_view::npos) return fail("unterminated text literal");
      std::string_view body = s_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      NodePtr n = make(Op::Const, T::Character, static_cast<int>(body.size()));
      n->constant = Value::C(body);
      return n;
    }
    // A point followed by a digit starts a number (.5). This test must come before the one for
    // dotted words, which would report it as unknown.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < s_.size() &&
         std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      size_t start = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      int decimals = 0;
      if (pos_ < s_.size() && s_[pos_] == '.') {
        ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
          ++pos_;
          ++decimals;
        }
      }
      std::string digits(s_.substr(start, pos_ - start));
      std::optional<platform::Decimal> value = platform::Decimal::parse(digits);
      if (!value) return fail("number too long: " + digits);
      // A literal counts as at least 10 wide, so STR(5) gives nine blanks and "5".
      int width = std::max(10, static_cast<int>(digits.size()));
      NodePtr n = make(Op::Const, T::Numeric, width, decimals);
      n->constant = Value::N(*value, width, decimals);
      return n;
    }
    if (c == '.') {
      if (take_dotted(".T.") || take_dotted(".Y.")) return logical_constant(true);
      if (take_dotted(".F.") || take_dotted(".N.")) return logical_constant(false);
      return fail("unknown \"" + std::string(s_.substr(pos_, 6)) + "\"");
    }
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
      return fail("unexpected \"" + std::string(1, c) + "\"");
    }
    std::string name = upper_ascii(read_name());
    // The name before the arrow is dropped without being compared to anything; only the one after
    // it is looked up.
    if (take("->")) {
      // ALIAS->FIELD and FIELD->NAME both name a field of the indexed table.
      skip_blanks();
      if (pos_ >= s_.size() ||
          !(std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) {
        return fail("field name missing after \"->\"");
      }
      return field(upper_ascii(read_name()));
    }
    // A name is a function only when "(" follows, so a field called LEFT can still be used.
    if (peek("(")) return call(name);
    return field(name);
  }

  // Callers have already seen a letter or underscore at pos_, so the result is not empty; digits
  // are allowed from the second character on.
  std::string read_name() {
    size_t start = pos_;
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) {
      ++pos_;
    }
    return std::string(s_.substr(start, pos_ - start));
  }

  NodePtr logical_constant(bool b) {
    NodePtr n = make(Op::Const, T::Logical, 1);
    n->constant = Value::L(b);
    return n;
  }

  // Compares without case and takes the first field of that name. The node stores the field's
  // position, so the tree fits only tables with the same field order.
  NodePtr field(const std::string& name) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (upper_ascii(fields_[i].name) != name) continue;
      const FieldDef& f = fields_[i];
      NodePtr n;
      switch (f.type) {
        case 'C':
          n = make(Op::Field, T::Character, f.length);
          break;
        case 'N':
        case 'F':
          n = make(Op::Field, T::Numeric, f.length, f.decimals);
          break;
        case 'D':
          // A date is 8 wide whatever length the field declares, matching the YYYYMMDD text of
          // date_key.
          n = make(Op::Field, T::Date, 8);
          break;
        case 'L':
          n = make(Op::Field, T::Logical, 1);
          break;
        default:
          return fail("field " + name + " of type " + f.type + " cannot be in a key");
      }
      n->field = static_cast<int>(i);
      return n;
    }
    return fail("unknown field " + name);
  }

  // A constant integer argument (a literal, possibly negated), for widths.
  static bool constant_int(const Node& n, int* out) {
    // Limits the value to one million either way before converting, so the cast to int cannot
    // overflow; limits such as kMaxWidth still reject it afterwards.
    if (n.op == Op::Const && n.type == T::Numeric) {
      const platform::Decimal& c = n.constant.num;
      *out = c > 1000000 ? 1000000 : (c < -1000000 ? -1000000 : static_cast<int>(c.whole_part()));
      return true;
    }
    // "-3" is parsed as a negation over the literal 3, hence the recursion. Sums are not folded:
    // 2+1 does not count as a constant.
    if (n.op == Op::Neg && constant_int(*n.args[0], out)) {
      *out = -*out;
      return true;
    }
    return false;
  }

  // Called with "(" next in the text. The argument count is checked before any type, which makes
  // the args[i] accesses below valid; optional arguments are guarded by count.
  NodePtr call(const std::string& name) {
    const FunctionInfo* info = find_function(name);
    if (!info) return fail("unknown function " + name);
    take("(");
    std::vector<NodePtr> args;
    if (!take(")")) {
      do {
        NodePtr a = parse_or();
        if (!a) return nullptr;
        args.push_back(std::move(a));
      } while (take(","));
      if (!take(")")) return fail("\")\" missing after the arguments of " + name);
    }
    const int count = static_cast<int>(args.size());
    if (count < info->min_args || count > info->max_args) {
      return fail(std::string(info->name) + " with " + std::to_string(count) + " arguments");
    }
    // The comma expression records the message through fail() and then yields false, so each case
    // can simply return null.
    auto want = [&](int i, T type) {
      return args[i]->type == type || (fail(std::string(info->name) + " argument " +
                                            std::to_string(i + 1) + " must be " + type_name(type)),
                                       false);
    };
    int w = 0, dec = 0;
    NodePtr n;
    switch (info->fn) {
      case Fn::Substr: {
        if (!want(0, T::Character) || !want(1, T::Numeric) || (count == 3 && !want(2, T::Numeric)))
          return nullptr;
        w = args[0]->width;
        int len = 0, start = 0;
        // Only literals narrow the width; a computed start or length leaves the upper bound.
        // SUBSTR(NAME, 3, 4) on a field of 10 gives 10 - 3 + 1 = 8, then min(8, 4) = 4.
        if (constant_int(*args[1], &start) && start > 1) w = std::max(0, w - start + 1);
        if (count == 3 && constant_int(*args[2], &len)) w = std::min(w, std::max(len, 0));
        n = make(Op::Call, T::Character, w);
        break;
      }
      case Fn::Left:
      case Fn::Right: {
        if (!want(0, T::Character) || !want(1, T::Numeric)) return nullptr;
        w = args[0]->width;
        int len = 0;
        // LEFT(NAME, 3) is 3 wide, and a zero or negative literal gives width 0, which compile()
        // refuses as a whole key.
        if (constant_int(*args[1], &len)) w = std::min(w, std::max(len, 0));
        n = make(Op::Call, T::Character, w);
        break;
      }
      case Fn::Upper:
      case Fn::Lower:
      case Fn::Trim:
      case Fn::Rtrim:
      case Fn::Ltrim:
      case Fn::Alltrim:
        if (!want(0, T::Character)) return nullptr;
        // The trimmed length differs from record to record, so the argument's width stays as the
        // upper bound and the key is padded to its length later.
        n = make(Op::Call, T::Character, args[0]->width);
        break;
      case Fn::Padr:
      case Fn::Padl:
        if (!want(0, T::Character) || !want(1, T::Numeric) ||
            (count == 3 && !want(2, T::Character)))
          return nullptr;
        // The length must be a literal because the key length is fixed when the expression is
        // compiled; call() pads to this width and does not evaluate the argument again.
        if (!constant_int(*args[1], &w) || w < 0 || w > kMaxWidth)
          return fail(std::string(info->name) + " needs a number literal as its length");
        n = make(Op::Call, T::Character, w);
        break;
      case Fn::Str:
        if (!want(0, T::Numeric) || (count >= 2 && !want(1, T::Numeric)) ||
            (count == 3 && !want(2, T::Numeric)))
          return nullptr;
        if (count == 1) {
          // With one argument, width and decimals come from the argument itself, with 10 for a
          // declared width of zero.
          w = args[0]->width > 0 ? args[0]->width : 10;
          dec = args[0]->decimals;
        } else {
          if (!constant_int(*args[1], &w) || w <= 0 || w > kMaxWidth)
            return fail("STR needs a number literal as its length");
          if (count == 3 && (!constant_int(*args[2], &dec) || dec < 0 || dec >= w))
            return fail("STR needs a number literal below the length as its decimals");
        }
        // The decimals on this character node are kept for format_number in call();
        // KeyExpression::decimals() still reports 0 because the type is not numeric.
        n = make(Op::Call, T::Character, w, dec);
        break;
      case Fn::Val:
        if (!want(0, T::Character)) return nullptr;
        n = make(Op::Call, T::Numeric, std::max(10, args[0]->width));
        break;
      case Fn::Dtos:
        if (!want(0, T::Date)) return nullptr;
        n = make(Op::Call, T::Character, 8);
        break;
      case Fn::Descend:
        // A date can be written as DESCEND(DTOS(...)) instead, which works on the character form.
        if (args[0]->type == T::Date) return fail("DESCEND of a date is not supported");
        n = make(Op::Call, args[0]->type, args[0]->width, args[0]->decimals);
        break;
      case Fn::Iif:
        if (!want(0, T::Logical)) return nullptr;
        // A node has one static type, so both branches must agree; the larger width and decimals
        // leave room for either.
        if (args[1]->type != args[2]->type) return fail("IIF with values of different types");
        n = make(Op::Call, args[1]->type, std::max(args[1]->width, args[2]->width),
                 std::max(args[1]->decimals, args[2]->decimals));
        break;
    }
    n->fn = info->fn;
    // Moved last, since the cases above still read types and widths from args.
    n->args = std::move(args);
    return n;
  }
};

// --- evaluation ----------------------------------------------------------------------------

using platform::ltrim;
using platform::rtrim;

// Limits counts to a thousand million either way, so that adding one to a text length or a Julian
// day stays well inside int64_t.
int64_t to_count(const platform::Decimal& d) {
  if (d > 1000000000) return 1000000000;
  if (d < -1000000000) return -1000000000;
  return d.whole_part();
}

// A number beyond every key width: what a sum too large to hold is keyed as (all '*').
const platform::Decimal kBeyondEveryWidth = platform::Decimal::from_units(
    static_cast<platform::Decimal::Units>(1000000000000000000) * 1000000000000000000, 0);

// Declared ahead because call() and eval() recurse into each other.
Value eval(const Node& n, const KeyExpression::FieldReader& read);

bool compare(const Node& n, const Value& a, const Value& b) {
  int c = 0;
  switch (a.type) {
    case T::Character:
      // "ABC" = "AB" is true and "AB" = "ABC" is false; an empty right side equals any text.
      if (n.cmp == Cmp::Eq || n.cmp == Cmp::Ne) {
        // Text equality is "begins with" (the right side's length decides).
        bool eq = a.str.compare(0, b.str.size(), b.str) == 0 && a.str.size() >= b.str.size();
        return n.cmp == Cmp::Eq ? eq : !eq;
      }
      // Whole-text byte order for ==, <, <=, > and >=. Trailing blanks count: a field holding "AB"
      // padded to 10 is not == "AB".
      c = a.str.compare(b.str);
      break;
    case T::Numeric:
      c = a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
      break;
    case T::Date:
      c = a.julian < b.julian ? -1 : (a.julian > b.julian ? 1 : 0);
      break;
    case T::Logical:
      c = static_cast<int>(a.logical) - static_cast<int>(b.logical);
      break;
  }
  switch (n.cmp) {
    case Cmp::Eq:
    case Cmp::ExactEq:
      return c == 0;
    case Cmp::Ne:
      return c != 0;
    case Cmp::Lt:
      return c < 0;
    case Cmp::Le:
      return c <= 0;
    case Cmp::Gt:
      return c > 0;
    case Cmp::Ge:
      return c >= 0;
  }
  return false;
}

Value call(const Node& n, const KeyExpression::FieldReader& read) {
  // Arguments are evaluated only when asked for, so IIF reads the fields of its condition and of
  // the chosen branch, not of the other one.
  auto arg = [&](size_t i) { return eval(*n.args[i], read); };
  switch (n.fn) {
    case Fn::Substr: {
      std::string s = arg(0).str;
      int64_t len = static_cast<int64_t>(s.size());
      // Positions count from 1, and 0 acts like 1. A negative start counts from the end:
      // SUBSTR("ABCDE", -2) gives 5 - 2 = 3 and so "DE"; one reaching before the text is moved to
      // its beginning.
      int64_t start = to_count(arg(1).num);
      if (start > 0)
        --start;
      else if (start < 0)
        start = std::max<int64_t>(0, len + start);
      if (start >= len) return Value::C("");
      int64_t count = n.args.size() == 3 ? to_count(arg(2).num) : len - start;
      if (count <= 0) return Value::C("");
      return Value::C(std::string_view(s).substr(start, count));
    }
    case Fn::Left:
    case Fn::Right: {
      std::string s = arg(0).str;
      int64_t count = to_count(arg(1).num);
      if (count <= 0) return Value::C("");
      // Returning the whole text here keeps s.size() - count below from wrapping around.
      if (count >= static_cast<int64_t>(s.size())) return Value::C(s);
      return Value::C(n.fn == Fn::Left ? s.substr(0, count) : s.substr(s.size() - count));
    }
    case Fn::Upper:
    case Fn::Lower: {
      std::string s = arg(0).str;
      for (char& c : s) {
        // Only ASCII letters change, so the key does not depend on the locale of the station that
        // builds it.
        if (n.fn == Fn::Upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (n.fn == Fn::Lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
      return Value::C(s);
    }
    case Fn::Trim:
    case Fn::Rtrim:
      // The result may be shorter than the node's width. Inside a sum that moves what follows to
      // the left: TRIM("AB  ") + "C" is "ABC".
      return Value::C(rtrim(arg(0).str));
    case Fn::Ltrim:
      return Value::C(ltrim(arg(0).str));
    case Fn::Alltrim:
      return Value::C(ltrim(rtrim(arg(0).str)));
    case Fn::Padr:
    case Fn::Padl: {
      std::string s = arg(0).str;
      size_t width = static_cast<size_t>(n.width);
      char fill = ' ';
      if (n.args.size() == 3) {
        std::string f = arg(2).str;
        // Only the first byte of the fill text is used; an empty one keeps the blank.
        if (!f.empty()) fill = f[0];
      }
      // Both functions keep the left part of a text that is too long, PADL included.
      if (s.size() >= width) return Value::C(s.substr(0, width));
      std::string pad(width - s.size(), fill);
      return Value::C(n.fn == Fn::Padr ? s + pad : pad + s);
    }
    case Fn::Str:
      return Value::C(format_number(arg(0).num, n.width, n.decimals));
    case Fn::Val:
      // When leading() gives no value, the number beyond every width takes its place, and
      // format_number turns that into '*'.
      return Value::N(platform::Decimal::leading(arg(0).str).value_or(kBeyondEveryWidth), n.width,
                      0);
    case Fn::Dtos:
      return Value::C(date_key(arg(0).julian));
    case Fn::Descend: {
      Value v = arg(0);
      // Each type is turned around in its own way (bytes complemented, number negated, logical
      // inverted), so an ascending index yields the reverse order.
      if (v.type == T::Character) v.str = descend_bytes(v.str);
      if (v.type == T::Numeric) v.num = -v.num;
      if (v.type == T::Logical) v.logical = !v.logical;
      return v;
    }
    case Fn::Iif:
      return arg(0).logical ? arg(1) : arg(2);
  }
  return Value();
}

// Evaluates the tree for whatever record the reader stands on. It does not repeat the parser's
// type checks, so a new operation needs them there.
Value eval(const Node& n, const KeyExpression::FieldReader& read) {
  switch (n.op) {
    case Op::Const:
      return n.constant;
    case Op::Field: {
      Value v = read(n.field);
      // A reader that gives another type than the field's declares a damaged record; the key
      // then takes the empty value of the expected type.
      if (v.type != n.type) {
        Value empty;
        empty.type = n.type;
        if (n.type == T::Character) empty.str.assign(n.width, ' ');
        return empty;
      }
      return v;
    }
    case Op::Neg: {
      Value v = eval(*n.args[0], read);
      v.num = -v.num;
      return v;
    }
    case Op::Add:
    case Op::Sub: {
      Value a = eval(*n.args[0], read);
      Value b = eval(*n.args[1], read);
      bool plus = n.op == Op::Add;
      if (a.type == T::Character) {
        if (plus) return Value::C(a.str + b.str);
        // "AB  " - "CD" gives "ABCD  ": the left side's two blanks move to the end and the total
        // length stays the same.
        std::string left = rtrim(a.str);
        return Value::C(left + b.str + std::string(a.str.size() - left.size(), ' '));
      }
      if (a.type == T::Numeric && b.type == T::Numeric) {
        // A sum too large for the decimal type must still give a key, so the exception is turned
        // into the value that is keyed as '*'.
        try {
          return Value::N(plus ? a.num + b.num : a.num - b.num, n.width, n.decimals);
        } catch (const platform::DecimalOverflow&) {
          return Value::N(kBeyondEveryWidth, n.width, n.decimals);
        }
      }
      if (a.type == T::Date && b.type == T::Date) return Value::N(a.julian - b.julian);
      if (a.type == T::Date) {
        // An empty date stays empty whatever is added to it; otherwise it would become a day
        // counted from zero.
        if (a.julian == 0) return a;
        return Value::D(a.julian + (plus ? 1 : -1) * to_count(b.num));
      }
      // Here the number is on the left. The parser allows that for "+" only, so the days are
      // always added.
      if (b.julian == 0) return b;
      return Value::D(b.julian + to_count(a.num));
    }
    case Op::Compare:
      return Value::L(compare(n, eval(*n.args[0], read), eval(*n.args[1], read)));
    case Op::And:
      // Short-circuits: the right side is not evaluated when the left is false, and likewise for
      // .OR. when it is true.
      return Value::L(eval(*n.args[0], read).logical && eval(*n.args[1], read).logical);
    case Op::Or:
      return Value::L(eval(*n.args[0], read).logical || eval(*n.args[1], read).logical);
    case Op::Not:
      return Value::L(!eval(*n.args[0], read).logical);
    case Op::Call:
      return call(n, read);
  }
  return Value();
}

}  // namespace

// Defined here, where Node is a complete type, since deleting the tree through its unique_ptr
// needs the full definition.
KeyExpression::KeyExpression() = default;
KeyExpression::~KeyExpression() = default;
KeyExpression::KeyExpression(KeyExpression&&) noexcept = default;
KeyExpression& KeyExpression::operator=(KeyExpression&&) noexcept = default;

// Checks the raw text, parses it, then checks the resulting length. On failure it returns null and
// writes *error, so error must not be null. The text is copied into the result, and the field list
// is used only during the call.
std::unique_ptr<KeyExpression> KeyExpression::compile(std::string_view text,
                                                      const std::vector<FieldDef>& fields,
                                                      std::string* error) {
  std::string shown(text.substr(0, 80));
  auto fail = [&](const std::string& why) {
    *error = "Invalid key expression \"" + shown + "\": " + why;
    return nullptr;
  };
  if (text.size() > kMaxText) return fail("longer than 255 characters");
  for (char c : text) {
    // The unsigned cast lets bytes from 0x80 up through, so literals may hold non-ASCII
    // characters; as negative chars they would look like control codes.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return fail("control character");
  }
  std::string why;
  NodePtr root = Parser(text, fields).parse(&why);
  if (!root) return fail(why);
  std::unique_ptr<KeyExpression> e(new KeyExpression());
  e->text_ = std::string(text);
  e->root_ = std::move(root);
  // An expression can parse and still have no width, such as LEFT(NAME, 0) or an empty literal;
  // refusing it keeps key_length() positive for each compiled expression.
  if (e->key_length() <= 0) return fail("empty key");
  return e;
}

Value::Type KeyExpression::type() const { return root_->type; }

int KeyExpression::key_length() const {
  switch (root_->type) {
    case T::Date:
      return 8;
    case T::Logical:
      return 1;
    default:
      return root_->width;
  }
}

int KeyExpression::decimals() const { return root_->type == T::Numeric ? root_->decimals : 0; }

Value KeyExpression::evaluate(const FieldReader& read) const { return eval(*root_, read); }

// Length and decimals come from the caller, not from this expression: check_index passes those of
// the index header, so its keys compare with the stored ones byte for byte.
std::string KeyExpression::key(const FieldReader& read, int length, int decimals) const {
  return key_of_value(evaluate(read), length, decimals);
}

std::string descend_bytes(std::string_view text) {
  std::string out(text);
  // Byte b becomes 256 - b: 'A' (65) gives 191 and 'B' (66) gives 190, so the order reverses. The
  // modulo keeps a zero byte at zero, and applying the function twice restores the text.
  for (char& c : out) c = static_cast<char>((256 - static_cast<unsigned char>(c)) % 256);
  return out;
}

std::string format_number(const platform::Decimal& value, int width, int decimals) {
  if (width <= 0) return "";
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  static const platform::Decimal kLimit = platform::Decimal(1000000000) * 1000000000;
  // Numbers of 10^18 and beyond become '*' at any width, which covers kBeyondEveryWidth.
  if (value >= kLimit || value <= -kLimit) return std::string(width, '*');
  const std::string text = value.fixed(decimals);
  if (text.size() > static_cast<size_t>(width)) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

// Makes byte order equal numeric order. 12 at width 5 is "00012". For -12 the sign becomes '0' and
// each digit c turns into 92 - c, giving ",,,+*". Those characters all lie below '0', so negatives
// come before positives, and a larger magnitude sorts earlier. A fill of '*' passes through
// unchanged.
std::string numeric_key(const platform::Decimal& value, int width, int decimals) {
  std::string s = format_number(value, width, decimals);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') s[i++] = '0';
  if (i < s.size() && s[i] == '-') {
    s[i] = '0';
    for (char& c : s) {
      if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    }
  }
  return s;
}

std::string date_key(int64_t julian) {
  // Blanks sort below digits, so records with an empty date come first in the index.
  if (julian <= 0) return std::string(8, ' ');
  int y = 0, m = 0, d = 0;
  platform::ymd_from_julian(julian, &y, &m, &d);
  if (y < 0 || y > 9999) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

std::string key_of_value(const Value& value, int length, int decimals) {
  std::string key;
  switch (value.type) {
    case T::Character:
      key = value.str;
      break;
    case T::Numeric:
      // Returned directly because numeric_key already gives the exact length; padding on the right
      // would shift the digits. The other types are cut or blank-filled below.
      return numeric_key(value.num, length, decimals);
    case T::Date:
      key = date_key(value.julian);
      break;
    case T::Logical:
      key = value.logical ? "T" : "F";
      break;
  }
  // A negative length is raised to 0 first, as the cast to size_t would make it huge.
  key.resize(static_cast<size_t>(std::max(length, 0)), ' ');
  return key;
}

}  // namespace rd::tables
