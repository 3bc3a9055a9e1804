#include "tests/support/ProgramGenerator.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <utility>

namespace QorTest {

namespace {

// The engine is specified to the bit; the picks below use only its raw output, so that a seed
// makes the same program with every standard library.
class Rng {
public:
  explicit Rng(uint64_t seed) : m_engine(seed) {}
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(m_engine() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  int32_t Range(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(static_cast<int64_t>(hi) - lo + 1)));
  }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }
  // An index into weights, each picked in proportion to its weight.
  size_t Weighted(std::initializer_list<int> weights) {
    int total = 0;
    for (int w : weights) total += w;
    int roll = static_cast<int>(Below(static_cast<uint32_t>(total)));
    size_t i = 0;
    for (int w : weights) {
      if (roll < w) return i;
      roll -= w;
      ++i;
    }
    return 0;
  }

private:
  std::mt19937_64 m_engine;
};

enum class Ty : uint8_t { Int, Bool, Str };
enum class Where : uint8_t { Global, Map, Local };

// A variable the program names: a plain one or an array, or a parameter that holds a reference.
struct Var {
  Where where = Where::Global;
  int16_t index = 0;
  Ty ty = Ty::Int;
  bool array = false;
  bool grows = false;  // a text (or text array) that joins may lengthen
  bool byRef = false;  // a parameter holding a reference to a variable of type ty
};

uint8_t ValueBase(Ty t) { return t == Ty::Int ? vrb::IntValue : t == Ty::Bool ? vrb::BoolValue : vrb::StringValue; }
uint8_t RefBase(Ty t) { return t == Ty::Int ? vrb::IntRef : t == Ty::Bool ? vrb::BoolRef : vrb::StringRef; }
uint8_t ElementBase(Ty t) {
  return t == Ty::Int ? vrb::IntElement : t == Ty::Bool ? vrb::BoolElement : vrb::StringElement;
}
uint8_t ElementRefBase(Ty t) {
  return t == Ty::Int ? vrb::IntElementRef : t == Ty::Bool ? vrb::BoolElementRef : vrb::StringElementRef;
}
uint8_t ArrayRefBase(Ty t) {
  return t == Ty::Int ? vrb::IntArrayRef : t == Ty::Bool ? vrb::BoolArrayRef : vrb::StringArrayRef;
}
uint8_t AssignOp(Ty t) { return t == Ty::Int ? vrb::AssignInt : t == Ty::Bool ? vrb::AssignBool : vrb::AssignString; }
uint8_t ListOp(Ty t) {
  return t == Ty::Int ? vrb::AssignIntList : t == Ty::Bool ? vrb::AssignBoolList : vrb::AssignStringList;
}
uint8_t DeclOp(Ty t, bool array) {
  if (array) return t == Ty::Int ? vrb::DeclIntArray : t == Ty::Bool ? vrb::DeclBoolArray : vrb::DeclStringArray;
  return t == Ty::Int ? vrb::DeclInt : t == Ty::Bool ? vrb::DeclBool : vrb::DeclString;
}
VScope ScopeOf(Where w) { return w == Where::Global ? VScope::Global : w == Where::Map ? VScope::Map : VScope::Local; }
const char* TypeName(Ty t, bool array) {
  if (array) return t == Ty::Int ? "int[]" : t == Ty::Bool ? "bool[]" : "str[]";
  return t == Ty::Int ? "int" : t == Ty::Bool ? "bool" : "str";
}

struct Expr;
using ExprP = std::unique_ptr<Expr>;
struct Expr {
  enum Kind : uint8_t {
    Constant,      // value, pushed by op (PushU8, PushU16 or PushU32)
    BoolConstant,  // value
    Literal,       // text
    Read,          // var (viaRef: through its reference opcode, as compound assignments read)
    Element,       // var[args[0]] (viaRef: through the element reference, which grows the array)
    Binary,        // args[0] op args[1]
    Unary,         // op args[0]: Not or IsZero
    Call,          // callee(args); fromStack: the id pushed and called by CallFromStack
    Builtin,       // op(args): StrLength, SubString, Find, FindReverse, Random
    Length,        // the element count of array var
    Reference,     // a reference to var (or var[args[0]]) as a by-reference argument
    Format,        // Format with the literal text and args
  };
  Kind kind = Constant;
  Ty ty = Ty::Int;
  uint8_t op = 0;
  bool viaRef = false;
  bool fromStack = false;
  int32_t value = 0;
  std::string text;
  Var var;
  int callee = -1;
  std::vector<ExprP> args;
};

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;
using Block = std::vector<StmtP>;
struct Stmt {
  enum Kind : uint8_t {
    Assign,    // target (target[index]) = value
    If,        // cond, body, orelse when hasElse
    While,     // init; while (cond, none: for ever) { body; next: step }
    DoWhile,   // init; do { body; next: step } while (cond)
    Break,     // to the innermost loop's end
    Continue,  // to its step
    BreakIf,   // cond, then a jump if true to the loop's end
    Yield,
    Evaluate,    // value, then op (Drop or DropN 1) when it leaves one
    Return,      // value (or none)
    Declare,     // op on local target.index
    ListAssign,  // target (an array) = values
    Resize,      // target (an array) to value elements
    Spawn,       // callee as a parallel process
    Sequence,    // body, in order
  };
  Kind kind = Assign;
  Var target;
  ExprP index;
  ExprP value;
  ExprP cond;
  std::vector<ExprP> values;
  Block init, body, orelse, step;
  bool hasElse = false;
  uint8_t op = 0;
  int callee = -1;
  int rounds = 1;  // loops: the most times round (for the cost)
};

struct Param {
  Ty ty = Ty::Int;
  bool byRef = false;
  bool array = false;  // an array local's value (the array itself, shared), or a whole array's reference
};

struct Local {
  Ty ty = Ty::Int;
  bool array = false;
  bool byRef = false;     // a by-reference parameter
  bool grows = false;     // texts: joins may lengthen it
  bool reserved = false;  // a loop's count or a recursion's depth: nothing else writes it
  bool declared = true;   // declared at the function's start (parameters never are)
};

struct Body {
  std::vector<Local> locals;  // the parameters first
  Block block;
};

struct Function {
  bool inMap = false;
  int16_t index = 0;
  std::vector<Param> params;
  bool hasResult = false;
  Ty result = Ty::Int;
  bool recursive = false;  // parameter depthParam is its depth
  bool deep = false;       // a recursion thousands of calls deep, called once by the main function
  int maxDepth = 0;
  size_t depthParam = 0;
  bool init = false;  // map function 0, run when the map script loads
  Body bodies[2];     // the global script's or map script 1's; map script 2's
  int cost = 0;       // opcodes a call may run, at most (roughly)
  uint32_t Id() const { return inMap ? MapFn(static_cast<uint32_t>(index)) : GlobalFn(static_cast<uint32_t>(index)); }
  std::string Name() const { return (inMap ? "M" : "G") + std::to_string(index); }
};

// A block's counts: ints, bools, strings, int arrays, bool arrays, string arrays; and which texts
// and text arrays may grow.
struct Counts {
  std::array<int16_t, 6> n {};
  std::vector<bool> stringGrows, stringArrayGrows;
};
size_t Slot(Ty t, bool array) { return static_cast<size_t>(t) + (array ? 3 : 0); }

const char* const kLiterals[] = {"",  "a",    "b",   "ab", "abc", "abd",  "x",        "name",
                                 "-", "10",   "A b", "zz", "oth", "\xE9", "\x82\xA0", "\x82\xA0\x82\xA2",
                                 "%", "b\xE9"};
const char* const kFormats[] = {"%1%", "%1%-%2%", "%d", "%s:%d", "%5d", "%", "%1% %2% %3%", "[%s]", "%2%%1%"};
constexpr int32_t kEdges[] = {-1, -2, INT_MIN, INT_MAX, 31, 32, 33, 63, 255, 256, 65535, 65536, 32767, -32768, 100000};

class Generator {
public:
  Generator(uint64_t seed, const ProgramOptions& options) : m_rng(seed), m_options(options) {}
  GeneratedProgram Make();

private:
  struct Context {
    Function* fn = nullptr;
    int rank = 0;
    int variant = 0;
    Body* body = nullptr;
    bool bounded = true;  // every loop ends or yields each time round
    bool useMap = false;  // reaches the map's variables
    int loops = 0;        // loops around the statement being made
    bool deep = false;    // in a deep recursion: no text written grows (each level would copy it)
    int16_t counter = -1;  // the innermost counted loop's count
    int callBudget = 0;   // the cost a call inside the statement may have
  };

  void PlanVariables();
  void PlanFunctions();
  void MakeBody(Function& fn, int rank, int variant);
  void MakeInit(Function& fn, int variant);

  // Variables.
  const Counts& MapCounts() const { return m_maps[m_cx.variant]; }
  bool Grows(Where where, bool array, int16_t i) const;
  void AddBlock(std::vector<Var>& out, Where where, const Counts& counts, Ty ty, bool array) const;
  std::vector<Var> Plain(Ty ty, bool forWrite) const;
  std::vector<Var> Arrays(Ty ty, bool forWrite) const;
  int16_t NewLocal(Ty ty, bool array, bool reserved);
  Var PickRead(Ty ty);

  // Expressions.
  bool Fault();
  ExprP Constant(int32_t v);
  ExprP SmallConstant() { return Constant(m_rng.Chance(80) ? m_rng.Range(0, 10) : m_rng.Range(0, 300)); }
  ExprP AnyConstant();
  ExprP Bool(bool v);
  ExprP Literal();
  ExprP ReadOf(const Var& v, bool viaRef = false);
  ExprP ElementOf(const Var& v, ExprP index, bool viaRef = false);
  ExprP BinaryOf(uint8_t op, Ty ty, ExprP a, ExprP b);
  ExprP Int(int depth);
  ExprP IntLeaf();
  ExprP Boolean(int depth);
  ExprP BoolLeaf();
  ExprP Text(int depth, int grown);
  ExprP TextLeaf(int grown);
  ExprP Index();
  ExprP CallOf(int callee);
  ExprP Call(bool needResult, Ty result);
  ExprP ReferenceTo(Ty ty);
  ExprP ArrayArgument(Ty ty);
  ExprP ValueWithout(Ty ty, int16_t local);
  ExprP Of(Ty ty, int depth, int grown) {
    return ty == Ty::Int ? Int(depth) : ty == Ty::Bool ? Boolean(depth) : Text(depth, grown);
  }

  // Statements.
  void Statements(Block& out, int count, int depth, int& budget);
  StmtP Statement(int depth, int budget);
  StmtP Assignment(Ty ty, int budget);
  StmtP AssignTo(const Var& target, ExprP index, ExprP value);
  StmtP IfStatement(int depth, int budget);
  StmtP Loop(int depth, int budget, bool yieldEachRound);
  StmtP Jumpy();
  StmtP ReturnStatement();
  StmtP LocalsTogether(int budget);
  StmtP Retype(int budget);
  StmtP DeepCall();

  int Cost(const Expr& e) const;
  int Cost(const Stmt& s) const;
  int Cost(const Block& b) const;

  Rng m_rng;
  ProgramOptions m_options;
  Counts m_globals;
  Counts m_maps[2];
  std::vector<Function> m_functions;  // in call order: a function calls only those after it
  int m_faults = 0;
  bool m_stepFault = false;  // a fault kept for a loop of the main function: a step on a bool
  Context m_cx;
};

// ---- Variables --------------------------------------------------------------------------------

bool Generator::Grows(Where where, bool array, int16_t i) const {
  const Counts& c = where == Where::Global ? m_globals : m_maps[0];
  const std::vector<bool>& tags = array ? c.stringArrayGrows : c.stringGrows;
  return static_cast<size_t>(i) < tags.size() && tags[static_cast<size_t>(i)];
}

void Generator::AddBlock(std::vector<Var>& out, Where where, const Counts& counts, Ty ty, bool array) const {
  for (int16_t i = 0; i < counts.n[Slot(ty, array)]; ++i) {
    Var v;
    v.where = where;
    v.index = i;
    v.ty = ty;
    v.array = array;
    v.grows = ty == Ty::Str && Grows(where, array, i);
    out.push_back(v);
  }
}

// The plain variables of a type the code may read, or write (not a reserved local). A
// by-reference parameter reads and writes the variable it names.
std::vector<Var> Generator::Plain(Ty ty, bool forWrite) const {
  std::vector<Var> out;
  AddBlock(out, Where::Global, m_globals, ty, false);
  if (m_cx.useMap) AddBlock(out, Where::Map, MapCounts(), ty, false);
  const std::vector<Local>& locals = m_cx.body->locals;
  for (size_t i = 0; i < locals.size(); ++i) {
    const Local& l = locals[i];
    if (l.ty != ty || l.array || (forWrite && l.reserved)) continue;
    Var v;
    v.where = Where::Local;
    v.index = static_cast<int16_t>(i);
    v.ty = ty;
    v.grows = l.grows;
    v.byRef = l.byRef;
    out.push_back(v);
  }
  return out;
}

std::vector<Var> Generator::Arrays(Ty ty, bool) const {
  std::vector<Var> out;
  AddBlock(out, Where::Global, m_globals, ty, true);
  if (m_cx.useMap) AddBlock(out, Where::Map, MapCounts(), ty, true);
  const std::vector<Local>& locals = m_cx.body->locals;
  for (size_t i = 0; i < locals.size(); ++i) {
    if (locals[i].ty != ty || !locals[i].array) continue;
    Var v;
    v.where = Where::Local;
    v.index = static_cast<int16_t>(i);
    v.ty = ty;
    v.array = true;
    v.grows = locals[i].grows;
    out.push_back(v);
  }
  return out;
}

// A plain variable to read, a local (which games read most) about half the time.
Var Generator::PickRead(Ty ty) {
  std::vector<Var> vars = Plain(ty, false);
  if (m_rng.Chance(45)) {
    std::vector<Var> locals;
    for (const Var& v : vars) {
      if (v.where == Where::Local && !v.byRef) locals.push_back(v);
    }
    if (!locals.empty()) return m_rng.Pick(locals);
  }
  return m_rng.Pick(vars);
}

int16_t Generator::NewLocal(Ty ty, bool array, bool reserved) {
  Local l;
  l.ty = ty;
  l.array = array;
  l.grows = ty == Ty::Str && !m_cx.deep && m_rng.Chance(50);
  l.reserved = reserved;
  // An int needs no declaration (a new frame's locals are int 0); a compiler may write one.
  l.declared = ty != Ty::Int || array || m_rng.Chance(30);
  m_cx.body->locals.push_back(l);
  return static_cast<int16_t>(m_cx.body->locals.size() - 1);
}

// ---- Expressions ------------------------------------------------------------------------------

bool Generator::Fault() {
  if (m_faults <= 0 || !m_rng.Chance(2)) return false;
  --m_faults;
  return true;
}

ExprP Generator::Constant(int32_t v) {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Constant;
  e->value = v;
  // The narrowest push that holds it, now and then a wider one.
  const uint32_t u = static_cast<uint32_t>(v);
  e->op = u < 256 ? vrb::PushU8 : u < 65536 ? vrb::PushU16 : vrb::PushU32;
  if (m_rng.Chance(8)) e->op = e->op == vrb::PushU8 && m_rng.Chance(50) ? vrb::PushU16 : vrb::PushU32;
  return e;
}

ExprP Generator::AnyConstant() {
  switch (m_rng.Weighted({55, 15, 10, 20})) {
    case 0: return Constant(m_rng.Range(0, 9));
    case 1: return Constant(m_rng.Range(0, 255));
    case 2: return Constant(m_rng.Range(256, 70000));
    default: return Constant(kEdges[m_rng.Below(std::size(kEdges))]);
  }
}

ExprP Generator::Bool(bool v) {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::BoolConstant;
  e->ty = Ty::Bool;
  e->value = v ? 1 : 0;
  return e;
}

ExprP Generator::Literal() {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Literal;
  e->ty = Ty::Str;
  e->text = kLiterals[m_rng.Below(std::size(kLiterals))];
  return e;
}

ExprP Generator::ReadOf(const Var& v, bool viaRef) {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Read;
  e->ty = v.ty;
  e->var = v;
  e->viaRef = viaRef && !v.byRef;
  return e;
}

ExprP Generator::ElementOf(const Var& v, ExprP index, bool viaRef) {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Element;
  e->ty = v.ty;
  e->var = v;
  e->viaRef = viaRef;
  e->args.push_back(std::move(index));
  return e;
}

ExprP Generator::BinaryOf(uint8_t op, Ty ty, ExprP a, ExprP b) {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Binary;
  e->ty = ty;
  e->op = op;
  e->args.push_back(std::move(a));
  e->args.push_back(std::move(b));
  return e;
}

ExprP Generator::IntLeaf() {
  if (Fault()) return m_rng.Chance(60) ? Literal() : Bool(true);
  switch (m_rng.Weighted({38, 45, 17})) {
    case 0: return AnyConstant();
    case 1: {
      const Var v = PickRead(Ty::Int);
      return ReadOf(v, m_rng.Chance(8));
    }
    default: {
      const std::vector<Var> arrays = Arrays(Ty::Int, false);
      if (arrays.empty()) return AnyConstant();
      const Var v = m_rng.Pick(arrays);
      ExprP index = Index();
      return ElementOf(v, std::move(index), m_rng.Chance(15));
    }
  }
}

ExprP Generator::Int(int depth) {
  if (depth <= 0) return IntLeaf();
  switch (m_rng.Weighted({40, 42, 4, 5, 3, 1, 5, 3})) {
    case 0: return IntLeaf();
    case 1: {
      static constexpr uint8_t kOps[] = {vrb::Add, vrb::Add, vrb::Add, vrb::Sub, vrb::Sub, vrb::Mul,
                                         vrb::Mul, vrb::Div, vrb::Mod, vrb::And, vrb::Or,  vrb::Xor,
                                         vrb::Shl, vrb::Sar, vrb::Div, vrb::Mod, vrb::Pow};
      const uint8_t op = kOps[m_rng.Below(std::size(kOps))];
      ExprP a = Int(depth - 1);
      ExprP b = Int(depth - 1);
      return BinaryOf(op, Ty::Int, std::move(a), std::move(b));
    }
    case 2: {
      ExprP call = Call(true, Ty::Int);
      return call ? std::move(call) : IntLeaf();
    }
    case 3: {
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Builtin;
      static constexpr uint8_t kOps[] = {vrb::StrLength, vrb::StrLength, vrb::Find, vrb::FindReverse};
      e->op = kOps[m_rng.Below(std::size(kOps))];
      e->args.push_back(Text(1, 1));
      if (e->op != vrb::StrLength) {
        e->args.push_back(m_rng.Chance(70) ? Literal() : Text(0, 1));
        e->args.push_back(m_rng.Chance(70) ? Constant(m_rng.Range(-2, 4)) : Int(0));
      }
      return e;
    }
    case 4: {
      static constexpr Ty kTypes[] = {Ty::Int, Ty::Int, Ty::Bool, Ty::Str};
      const std::vector<Var> arrays = Arrays(kTypes[m_rng.Below(4)], false);
      if (arrays.empty()) return IntLeaf();
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Length;
      e->var = m_rng.Pick(arrays);
      return e;
    }
    case 5: {
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Builtin;
      e->op = vrb::Random;
      e->args.push_back(m_rng.Chance(80) ? Constant(m_rng.Range(1, 20)) : Int(0));
      return e;
    }
    case 6: {
      ExprP a = Int(depth - 1);
      const uint8_t op = m_rng.Chance(50) ? vrb::Add : vrb::Sub;
      return BinaryOf(op, Ty::Int, std::move(a), SmallConstant());
    }
    default: {
      // The operators' edges: INT_MIN / -1, a division by zero, a shift by 32 or more.
      const uint32_t edge = m_rng.Below(3);
      const bool first = m_rng.Chance(50);
      if (edge == 2) {
        static constexpr int32_t kCounts[] = {31, 32, 33, 63, 64, -1, 100};
        ExprP a = Int(depth - 1);
        return BinaryOf(first ? vrb::Shl : vrb::Sar, Ty::Int, std::move(a),
                        Constant(kCounts[m_rng.Below(std::size(kCounts))]));
      }
      ExprP a = edge == 0 ? Constant(INT_MIN) : Int(depth - 1);
      ExprP b = edge == 1 ? Constant(0) : m_rng.Chance(70) ? Constant(-1) : Int(depth - 1);
      return BinaryOf(first ? vrb::Div : vrb::Mod, Ty::Int, std::move(a), std::move(b));
    }
  }
}

ExprP Generator::BoolLeaf() {
  switch (m_rng.Weighted({50, 12, 15, 23})) {
    case 0: {
      const Var v = PickRead(Ty::Bool);
      return ReadOf(v, m_rng.Chance(6));
    }
    case 1: return Bool(m_rng.Chance(50));
    case 2: {
      const std::vector<Var> arrays = Arrays(Ty::Bool, false);
      if (arrays.empty()) return Bool(m_rng.Chance(50));
      const Var v = m_rng.Pick(arrays);
      ExprP index = Index();
      return ElementOf(v, std::move(index), m_rng.Chance(15));
    }
    default: {
      const uint8_t op = static_cast<uint8_t>(vrb::Eq + m_rng.Below(6));
      ExprP a = IntLeaf();
      return BinaryOf(op, Ty::Bool, std::move(a), IntLeaf());
    }
  }
}

ExprP Generator::Boolean(int depth) {
  if (Fault()) return Int(0);
  if (depth <= 0) return BoolLeaf();
  switch (m_rng.Weighted({35, 13, 12, 8, 5, 22, 5})) {
    case 0: {
      const uint8_t op = static_cast<uint8_t>(vrb::Eq + m_rng.Below(6));
      ExprP a = Int(depth - 1);
      return BinaryOf(op, Ty::Bool, std::move(a), Int(depth - 1));
    }
    case 1: {
      // Texts compared: two variables, a variable and a literal either way round, or any two.
      const uint8_t op = static_cast<uint8_t>(vrb::StrEq + m_rng.Below(6));
      const std::vector<Var> vars = Plain(Ty::Str, false);
      switch (m_rng.Weighted({30, 35, 15, 20})) {
        case 0: {
          ExprP a = ReadOf(m_rng.Pick(vars));
          return BinaryOf(op, Ty::Bool, std::move(a), ReadOf(m_rng.Pick(vars)));
        }
        case 1: {
          ExprP a = ReadOf(m_rng.Pick(vars));
          return BinaryOf(op, Ty::Bool, std::move(a), Literal());
        }
        case 2: {
          ExprP a = Literal();
          return BinaryOf(op, Ty::Bool, std::move(a), ReadOf(m_rng.Pick(vars)));
        }
        default: {
          ExprP a = Text(depth - 1, 1);
          return BinaryOf(op, Ty::Bool, std::move(a), Text(depth - 1, 1));
        }
      }
    }
    case 2: {
      const uint8_t op = static_cast<uint8_t>(vrb::BoolEq + m_rng.Below(4));
      ExprP a = Boolean(depth - 1);
      return BinaryOf(op, Ty::Bool, std::move(a), Boolean(depth - 1));
    }
    case 3:
    case 4: {
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Unary;
      e->ty = Ty::Bool;
      const bool negate = m_rng.Weighted({8, 5}) == 0;
      e->op = negate ? vrb::Not : vrb::IsZero;
      e->args.push_back(negate ? Boolean(depth - 1) : Int(depth - 1));
      return e;
    }
    case 5: return BoolLeaf();
    default: {
      ExprP call = Call(true, Ty::Bool);
      return call ? std::move(call) : BoolLeaf();
    }
  }
}

// A text with at most `grown` reads of texts that may have grown (0 or 1): a variable assigned
// such a text grows by a few bytes at most, never doubles.
ExprP Generator::TextLeaf(int grown) {
  if (Fault()) return Constant(m_rng.Range(0, 9));
  std::vector<Var> vars = Plain(Ty::Str, false);
  std::vector<Var> arrays = Arrays(Ty::Str, false);
  if (grown == 0) {
    std::erase_if(vars, [](const Var& v) { return v.grows || v.byRef; });
    std::erase_if(arrays, [](const Var& v) { return v.grows; });
  }
  switch (m_rng.Weighted({40, 45, 15})) {
    case 1:
      if (vars.empty()) return Literal();
      {
        const Var v = m_rng.Pick(vars);
        return ReadOf(v, m_rng.Chance(5));
      }
    case 2:
      if (arrays.empty()) return Literal();
      {
        const Var v = m_rng.Pick(arrays);
        ExprP index = Index();
        return ElementOf(v, std::move(index), m_rng.Chance(10));
      }
    default: return Literal();
  }
}

ExprP Generator::Text(int depth, int grown) {
  if (depth <= 0) return TextLeaf(grown);
  switch (m_rng.Weighted({45, 30, 12, 5, 4, 4})) {
    case 0: return TextLeaf(grown);
    case 1: {
      // A join: the text that may have grown on either side.
      const bool leftGrown = m_rng.Chance(60);
      ExprP a = Text(depth - 1, leftGrown ? grown : 0);
      ExprP b = Text(depth - 1, leftGrown ? 0 : grown);
      if (grown == 0) {
        // Only literals join into a text that may not grow.
        a = Literal();
        b = Literal();
      }
      return BinaryOf(vrb::Concat, Ty::Str, std::move(a), std::move(b));
    }
    case 2: {
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Builtin;
      e->ty = Ty::Str;
      e->op = vrb::SubString;
      // A negative count takes the rest: as long as the text it cuts.
      const bool rest = grown > 0 && m_rng.Chance(20);
      e->args.push_back(Text(depth - 1, rest ? grown : 1));
      e->args.push_back(m_rng.Chance(75) ? Constant(m_rng.Range(-1, 4)) : Int(0));
      e->args.push_back(rest ? Constant(m_rng.Chance(50) ? -1 : -5) : Constant(m_rng.Range(0, 6)));
      return e;
    }
    case 3: {
      if (grown == 0) return TextLeaf(0);
      ExprP call = Call(true, Ty::Str);
      return call ? std::move(call) : TextLeaf(grown);
    }
    case 4: {
      // Format's result is no longer than its literal and arguments, which may not have grown.
      if (grown == 0) return Literal();
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Format;
      e->ty = Ty::Str;
      e->text = kFormats[m_rng.Below(std::size(kFormats))];
      const int n = m_rng.Range(0, 3);
      for (int i = 0; i < n; ++i) {
        static constexpr Ty kTypes[] = {Ty::Int, Ty::Int, Ty::Bool, Ty::Str};
        const Ty t = kTypes[m_rng.Below(4)];
        e->args.push_back(t == Ty::Str ? TextLeaf(0) : t == Ty::Int ? IntLeaf() : BoolLeaf());
      }
      return e;
    }
    default: return grown > 0 ? TextLeaf(grown) : Literal();
  }
}

// An element index: mostly a count or a small constant, sometimes outside the array (negative
// or far past its end, which a write would grow it to).
ExprP Generator::Index() {
  std::vector<Var> locals;
  for (const Var& v : Plain(Ty::Int, false)) {
    if (v.where == Where::Local && !v.byRef) locals.push_back(v);
  }
  switch (m_rng.Weighted({35, 33, 10, 13, 6, 3})) {
    case 0:
      if (!locals.empty()) {
        ExprP read = ReadOf(m_rng.Pick(locals));
        if (m_rng.Chance(70)) return read;
        const uint8_t op = m_rng.Chance(70) ? vrb::Add : vrb::Sub;
        return BinaryOf(op, Ty::Int, std::move(read), Constant(m_rng.Range(0, 3)));
      }
      return Constant(m_rng.Range(0, 6));
    case 1: return Constant(m_rng.Range(-2, 12));
    case 2: {
      ExprP read = ReadOf(m_rng.Pick(Plain(Ty::Int, false)));
      const uint8_t op = m_rng.Chance(50) ? vrb::And : vrb::Mod;
      return BinaryOf(op, Ty::Int, std::move(read), Constant(m_rng.Range(1, 16)));
    }
    case 3: {
      // Any value, mostly cut to a few bits.
      ExprP any = Int(1);
      if (m_rng.Chance(25)) return any;
      const uint8_t op = m_rng.Chance(60) ? vrb::And : vrb::Mod;
      return BinaryOf(op, Ty::Int, std::move(any), Constant(m_rng.Range(1, 40)));
    }
    case 4: return Constant(m_rng.Range(13, 200));
    default: {
      static constexpr int32_t kFar[] = {-1, -5, 65534, 65535, 65536, 100000, INT_MIN, INT_MAX};
      return Constant(kFar[m_rng.Below(std::size(kFar))]);
    }
  }
}

// A reference for a by-reference parameter of type ty: to a plain variable, an element, or the
// caller's own by-reference parameter passed on. A text parameter may grow, so it names only a
// text that may. A plain local's reference names the callee's local of the same number; it is
// passed only where loops need not end (it could reach the callee's count).
ExprP Generator::ReferenceTo(Ty ty) {
  const bool mustGrow = ty == Ty::Str;
  std::vector<Var> plain;
  for (const Var& v : Plain(ty, true)) {
    if (mustGrow && !v.grows) continue;
    if (v.where == Where::Local && !v.byRef && m_cx.bounded) continue;
    plain.push_back(v);
  }
  std::vector<Var> arrays = Arrays(ty, true);
  if (mustGrow) std::erase_if(arrays, [](const Var& v) { return !v.grows; });
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Reference;
  e->ty = ty;
  if (!arrays.empty() && (plain.empty() || m_rng.Chance(35))) {
    e->var = m_rng.Pick(arrays);
    e->args.push_back(Index());
  } else if (!plain.empty()) {
    e->var = m_rng.Pick(plain);
  } else {
    // Global 0 of each type always exists, and global text 0 may grow.
    e->var.ty = ty;
    e->var.grows = mustGrow;
  }
  return e;
}

// An array argument: an array local's value (the callee's parameter then holds the same array),
// or now and then a reference to a whole global or map array (the parameter holds the reference,
// which element reads and writes do not follow).
ExprP Generator::ArrayArgument(Ty ty) {
  std::vector<Var> locals;
  std::vector<Var> blocks;
  for (const Var& v : Arrays(ty, true)) (v.where == Where::Local ? locals : blocks).push_back(v);
  if (!blocks.empty() && (locals.empty() || m_rng.Chance(25))) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Reference;
    e->ty = ty;
    e->var = m_rng.Pick(blocks);
    return e;
  }
  if (!locals.empty()) return ReadOf(m_rng.Pick(locals));
  Var v;
  v.where = Where::Local;
  v.index = NewLocal(ty, true, false);
  v.ty = ty;
  v.array = true;
  return ReadOf(v);
}

// A value of type ty that does not read the given local: "y + or - z" of int variables and
// small constants, a comparison, a literal or another text.
ExprP Generator::ValueWithout(Ty ty, int16_t local) {
  auto others = [&](Ty t) {
    std::vector<Var> vars = Plain(t, false);
    std::erase_if(vars, [&](const Var& v) {
      return (v.where == Where::Local && v.index == local) || (t == Ty::Str && (v.grows || v.byRef));
    });
    return vars;
  };
  const std::vector<Var> ints = others(Ty::Int);
  auto operand = [&]() -> ExprP {
    return ints.empty() || m_rng.Chance(30) ? SmallConstant() : ReadOf(m_rng.Pick(ints));
  };
  switch (ty) {
    case Ty::Int: {
      ExprP a = operand();
      const uint8_t op = m_rng.Chance(65) ? vrb::Add : vrb::Sub;
      return BinaryOf(op, Ty::Int, std::move(a), operand());
    }
    case Ty::Bool: {
      if (m_rng.Chance(40)) return Bool(m_rng.Chance(50));
      ExprP a = operand();
      return BinaryOf(static_cast<uint8_t>(vrb::Eq + m_rng.Below(6)), Ty::Bool, std::move(a), operand());
    }
    default: {
      const std::vector<Var> texts = others(Ty::Str);
      return texts.empty() || m_rng.Chance(50) ? Literal() : ReadOf(m_rng.Pick(texts));
    }
  }
}

ExprP Generator::CallOf(int callee) {
  const Function& fn = m_functions[static_cast<size_t>(callee)];
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Call;
  e->ty = fn.result;
  e->callee = callee;
  e->fromStack = m_rng.Chance(5);
  for (size_t i = 0; i < fn.params.size(); ++i) {
    const Param& p = fn.params[i];
    if (fn.recursive && i == fn.depthParam) {
      e->args.push_back(Constant(m_rng.Range(-1, fn.maxDepth)));
    } else if (p.array) {
      e->args.push_back(ArrayArgument(p.ty));
    } else if (p.byRef) {
      e->args.push_back(ReferenceTo(p.ty));
    } else if (Fault()) {
      e->args.push_back(p.ty == Ty::Str ? Int(0) : Literal());
    } else {
      e->args.push_back(Of(p.ty, 1, m_cx.deep ? 0 : 1));
    }
  }
  return e;
}

// A call of a function after this one whose cost fits the statement's budget (with a result of
// the given type when needed); null when there is none.
ExprP Generator::Call(bool needResult, Ty result) {
  std::vector<int> candidates;
  for (size_t r = static_cast<size_t>(m_cx.rank) + 1; r < m_functions.size(); ++r) {
    const Function& fn = m_functions[r];
    if (fn.init || fn.cost > m_cx.callBudget) continue;
    if (needResult && (!fn.hasResult || fn.result != result)) continue;
    candidates.push_back(static_cast<int>(r));
  }
  if (candidates.empty()) return nullptr;
  return CallOf(m_rng.Pick(candidates));
}

// ---- Statements -------------------------------------------------------------------------------

void Generator::Statements(Block& out, int count, int depth, int& budget) {
  for (int i = 0; i < count && budget > 0; ++i) {
    StmtP s = Statement(depth, budget);
    if (!s) continue;
    budget -= Cost(*s);
    out.push_back(std::move(s));
  }
}

StmtP Generator::AssignTo(const Var& target, ExprP index, ExprP value) {
  auto s = std::make_unique<Stmt>();
  s->kind = Stmt::Assign;
  s->target = target;
  s->index = std::move(index);
  s->value = std::move(value);
  return s;
}

StmtP Generator::Assignment(Ty ty, int budget) {
  m_cx.callBudget = budget / 2;
  std::vector<Var> plain = Plain(ty, true);
  const std::vector<Var> arrays = Arrays(ty, true);
  const bool element = !arrays.empty() && m_rng.Chance(30);
  const Var target = element ? m_rng.Pick(arrays) : m_rng.Pick(plain);
  ExprP index = element ? Index() : nullptr;
  if (ty == Ty::Str) {
    const int grown = target.grows && !m_cx.deep ? 1 : 0;
    // The join the run loop takes as one step: "t = a .. b", b a variable or a literal.
    if (!element && grown > 0 && m_rng.Chance(40)) {
      std::vector<Var> small = Plain(Ty::Str, false);
      std::erase_if(small, [](const Var& v) { return v.grows || v.byRef; });
      std::vector<Var> any = Plain(Ty::Str, false);
      const bool targetFirst = m_rng.Chance(40);
      ExprP a = targetFirst ? ReadOf(target) : ReadOf(m_rng.Pick(any));
      const bool aGrows = a->var.grows || a->var.byRef;
      ExprP b;
      if (m_rng.Chance(40) || (aGrows && small.empty())) {
        b = Literal();
      } else {
        b = ReadOf(aGrows ? m_rng.Pick(small) : m_rng.Pick(any));
      }
      return AssignTo(target, nullptr, BinaryOf(vrb::Concat, Ty::Str, std::move(a), std::move(b)));
    }
    return AssignTo(target, std::move(index), Text(2, grown));
  }
  if (ty == Ty::Bool) return AssignTo(target, std::move(index), Boolean(2));
  switch (m_rng.Weighted({40, 25, 8, 12, 15})) {
    case 1: {
      // "x = x + or - k", and "a[e] = a[e] + or - k" with both element references.
      if (element) {
        ExprP again = index->kind == Expr::Constant ? Constant(index->value) : Index();
        ExprP read = ElementOf(target, std::move(again), m_rng.Chance(70));
        const uint8_t op = m_rng.Chance(70) ? vrb::Add : vrb::Sub;
        return AssignTo(target, std::move(index), BinaryOf(op, Ty::Int, std::move(read), SmallConstant()));
      }
      const uint8_t op = m_rng.Chance(75) ? vrb::Add : vrb::Sub;
      if (m_rng.Chance(30)) {
        // "x = y + or - z" on variables, locals most often.
        return AssignTo(target, nullptr, BinaryOf(op, Ty::Int, ReadOf(PickRead(Ty::Int)), ReadOf(PickRead(Ty::Int))));
      }
      ExprP read = ReadOf(target, m_rng.Chance(10));
      ExprP k = m_rng.Chance(85) ? SmallConstant() : AnyConstant();
      return AssignTo(target, nullptr, BinaryOf(op, Ty::Int, std::move(read), std::move(k)));
    }
    case 2: {
      // "x = k + x": the constant first.
      ExprP read = element ? ElementOf(target, index->kind == Expr::Constant ? Constant(index->value) : Index())
                           : ReadOf(target);
      return AssignTo(target, std::move(index), BinaryOf(vrb::Add, Ty::Int, SmallConstant(), std::move(read)));
    }
    case 3: {
      ExprP call = Call(true, Ty::Int);
      if (call) return AssignTo(target, std::move(index), std::move(call));
      return AssignTo(target, std::move(index), Int(2));
    }
    case 4: return AssignTo(target, std::move(index), Int(1));
    default: return AssignTo(target, std::move(index), Int(3));
  }
}

StmtP Generator::IfStatement(int depth, int budget) {
  auto s = std::make_unique<Stmt>();
  s->kind = Stmt::If;
  m_cx.callBudget = budget / 4;
  s->cond = Boolean(2);
  int inner = budget / 2;
  Statements(s->body, m_rng.Range(1, 4), depth - 1, inner);
  if (m_rng.Chance(40)) {
    s->hasElse = true;
    int other = budget / 2;
    Statements(s->orelse, m_rng.Range(1, 3), depth - 1, other);
  }
  return s;
}

// A break or continue of the innermost loop, mostly under a condition.
StmtP Generator::Jumpy() {
  auto jump = std::make_unique<Stmt>();
  const size_t shape = m_rng.Weighted({35, 30, 25, 10});
  jump->kind = shape == 2 ? Stmt::Continue : Stmt::Break;
  if (shape == 3) return jump;
  m_cx.callBudget = 0;
  if (shape == 1) {
    jump->kind = Stmt::BreakIf;
    jump->cond = Boolean(2);
    return jump;
  }
  auto s = std::make_unique<Stmt>();
  s->kind = Stmt::If;
  s->cond = Boolean(2);
  s->body.push_back(std::move(jump));
  return s;
}

StmtP Generator::ReturnStatement() {
  auto s = std::make_unique<Stmt>();
  s->kind = Stmt::Return;
  m_cx.callBudget = 0;
  if (m_cx.fn->hasResult) s->value = Of(m_cx.fn->result, 2, m_cx.deep ? 0 : 1);
  return s;
}

// A local given a value of another kind for a while, as a script that reuses a variable does:
// a text or a bool into an int local, "y + z" into a text or bool local (the local takes the
// int). Then, but for a fault, its own kind again before anything else reads it. A fault may
// also turn the loop's count into another kind, which its step then meets.
StmtP Generator::Retype(int budget) {
  const std::vector<Local>& locals = m_cx.body->locals;
  std::vector<int16_t> candidates;
  for (size_t i = m_cx.fn->params.size(); i < locals.size(); ++i) {
    if (!locals[i].reserved && !locals[i].array) candidates.push_back(static_cast<int16_t>(i));
  }
  const bool count = m_cx.counter >= 0 && Fault();
  if (candidates.empty() && !count) return Assignment(Ty::Int, budget);
  m_cx.callBudget = 0;
  Var own;
  own.where = Where::Local;
  own.index = count ? m_cx.counter : m_rng.Pick(candidates);
  own.ty = locals[static_cast<size_t>(own.index)].ty;
  own.grows = locals[static_cast<size_t>(own.index)].grows;
  Var other = own;
  other.ty = static_cast<Ty>((static_cast<int>(own.ty) + 1 + m_rng.Below(2)) % 3);
  other.grows = false;
  auto s = std::make_unique<Stmt>();
  s->kind = Stmt::Sequence;
  s->body.push_back(AssignTo(other, nullptr, ValueWithout(other.ty, own.index)));
  if (!count && !Fault()) s->body.push_back(AssignTo(own, nullptr, ValueWithout(own.ty, own.index)));
  return s;
}

// A loop: counted up or down (while or do-while), or, where loops need not end, on any condition
// or for ever. One that yields each time round (the yield in its step, where continue goes too)
// may also run for ever.
StmtP Generator::Loop(int depth, int budget, bool yieldEachRound) {
  auto s = std::make_unique<Stmt>();
  const bool forever = !m_cx.bounded && m_rng.Chance(30);
  const bool open = yieldEachRound && m_rng.Chance(50);  // for ever, one yield each time round
  int rounds = m_rng.Chance(70) ? m_rng.Range(0, 12) : m_rng.Chance(65) ? m_rng.Range(13, 40) : m_rng.Range(41, 300);
  rounds = std::min(rounds, std::max(1, budget / 12));
  if (yieldEachRound) rounds = std::min(rounds, 10);
  // A fault kept for the main function: a counted loop whose body only turns an int local into a
  // bool in a later round, which the loop's last statement then steps ("x = x + k"), in a run of
  // the whole loop (compiled where the second round begins); or whose body gives the local the
  // bool a call returns and reads it in sums after the call.
  const bool stepFault = m_stepFault && m_cx.rank == 0 && !yieldEachRound && !forever && !open;
  if (stepFault) {
    m_stepFault = false;
    rounds = std::max(rounds, 2);
  }
  s->kind = Stmt::While;
  ++m_cx.loops;
  const int16_t outerCounter = m_cx.counter;
  m_cx.counter = -1;
  if (forever || open) {
    if (forever && m_rng.Chance(50)) {
      m_cx.callBudget = 0;
      s->cond = Boolean(2);
    }
    s->rounds = 1;
  } else {
    const int16_t count = NewLocal(Ty::Int, false, true);
    m_cx.counter = count;
    Var counter;
    counter.where = Where::Local;
    counter.index = count;
    const bool down = m_rng.Chance(15);
    const bool doWhile = !down && m_rng.Chance(20);
    s->rounds = rounds + 1;
    s->init.push_back(AssignTo(counter, nullptr, down ? Constant(rounds) : Constant(0)));
    auto bump = BinaryOf(down ? vrb::Sub : vrb::Add, Ty::Int, ReadOf(counter), Constant(1));
    s->step.push_back(AssignTo(counter, nullptr, std::move(bump)));
    if (doWhile) {
      s->kind = Stmt::DoWhile;
      s->cond = BinaryOf(vrb::Lt, Ty::Bool, ReadOf(counter), Constant(std::max(rounds, 1)));
    } else if (down) {
      s->cond = m_rng.Chance(50) ? BinaryOf(vrb::Gt, Ty::Bool, ReadOf(counter), Constant(0))
                                 : BinaryOf(vrb::Lt, Ty::Bool, Constant(0), ReadOf(counter));
    } else {
      switch (m_rng.Weighted({40, 10, 10, 8, 12, 12, 8})) {
        case 0: s->cond = BinaryOf(vrb::Lt, Ty::Bool, ReadOf(counter), Constant(rounds)); break;
        case 1: s->cond = BinaryOf(vrb::Le, Ty::Bool, ReadOf(counter), Constant(rounds - 1)); break;
        case 2: s->cond = BinaryOf(vrb::Gt, Ty::Bool, Constant(rounds), ReadOf(counter)); break;
        case 3: s->cond = BinaryOf(vrb::Ne, Ty::Bool, ReadOf(counter), Constant(rounds)); break;
        case 4: {
          // The bound in a local of its own.
          const int16_t limit = NewLocal(Ty::Int, false, true);
          Var bound = counter;
          bound.index = limit;
          s->init.push_back(AssignTo(bound, nullptr, Constant(rounds)));
          s->cond = BinaryOf(vrb::Lt, Ty::Bool, ReadOf(counter), ReadOf(bound));
          break;
        }
        case 5: {
          m_cx.callBudget = 0;
          const uint8_t op = m_rng.Chance(70) ? vrb::BoolAnd : vrb::BoolEq;
          ExprP below = BinaryOf(vrb::Lt, Ty::Bool, ReadOf(counter), Constant(rounds));
          s->cond = BinaryOf(op, Ty::Bool, std::move(below), op == vrb::BoolAnd ? Boolean(1) : Bool(true));
          break;
        }
        default: {
          auto e = std::make_unique<Expr>();
          e->kind = Expr::Unary;
          e->ty = Ty::Bool;
          e->op = vrb::Not;
          e->args.push_back(BinaryOf(vrb::Ge, Ty::Bool, ReadOf(counter), Constant(rounds)));
          s->cond = std::move(e);
          break;
        }
      }
    }
  }
  if (yieldEachRound) {
    auto y = std::make_unique<Stmt>();
    y->kind = Stmt::Yield;
    s->step.push_back(std::move(y));
  }
  // Now and then a tight loop, of int locals and elements only, which a run goes round (no yield, no
  // declaration in its body).
  const bool tight = !stepFault && !yieldEachRound && m_rng.Chance(30);
  // A local declared inside the body starts afresh each time round.
  if (!stepFault && !tight && m_rng.Chance(20)) {
    static constexpr Ty kTypes[] = {Ty::Int, Ty::Str, Ty::Bool};
    const Ty t = kTypes[m_rng.Below(3)];
    const bool array = m_rng.Chance(25);
    auto d = std::make_unique<Stmt>();
    d->kind = Stmt::Declare;
    d->op = DeclOp(t, array);
    d->target.where = Where::Local;
    d->target.index = NewLocal(t, array, false);
    s->body.push_back(std::move(d));
  }
  int inner = yieldEachRound || s->rounds <= 1 ? budget : budget / s->rounds;
  // Short bodies too: a loop of one text statement or call is left to the steps, not to a run.
  if (tight) {
    if (m_rng.Chance(50)) {
      // Over an array of its own, made before the loop and filled at the loop's count.
      static constexpr Ty kTypes[] = {Ty::Int, Ty::Int, Ty::Bool, Ty::Str};
      auto d = std::make_unique<Stmt>();
      d->kind = Stmt::Declare;
      d->target.where = Where::Local;
      d->target.ty = kTypes[m_rng.Below(3)];
      d->target.array = true;
      d->op = DeclOp(d->target.ty, true);
      d->target.index = NewLocal(d->target.ty, true, false);
      Var own = d->target;
      own.grows = m_cx.body->locals[static_cast<size_t>(own.index)].grows;
      s->init.push_back(std::move(d));
      Var count;
      count.where = Where::Local;
      count.index = m_cx.counter;
      ExprP index = m_cx.counter < 0   ? Constant(m_rng.Range(0, 3))
                    : m_rng.Chance(60) ? ReadOf(count)
                                       : BinaryOf(vrb::Add, Ty::Int, ReadOf(count), SmallConstant());
      std::vector<Var> values;
      for (const Var& v : Plain(own.ty, false)) {
        if (v.where == Where::Local && !v.byRef && !v.grows) values.push_back(v);
      }
      ExprP value = !values.empty() && m_rng.Chance(70) ? ReadOf(m_rng.Pick(values))
                    : own.ty == Ty::Int                 ? SmallConstant()
                    : own.ty == Ty::Bool                ? Bool(m_rng.Chance(50))
                                                        : Literal();
      s->body.push_back(AssignTo(own, std::move(index), std::move(value)));
      // And read back at the count into a variable of its kind (one that may grow for a text).
      std::vector<Var> into = Plain(own.ty, true);
      if (own.grows) std::erase_if(into, [](const Var& v) { return !v.grows; });
      if (m_cx.counter >= 0 && !into.empty() && m_rng.Chance(80)) {
        s->body.push_back(AssignTo(m_rng.Pick(into), nullptr, ElementOf(own, ReadOf(count))));
      }
    }
    for (int n = m_rng.Range(1, 5); n > 0; --n) s->body.push_back(LocalsTogether(inner));
  } else if (!stepFault) {
    Statements(s->body, m_rng.Chance(30) ? m_rng.Range(1, 2) : m_rng.Range(2, 7), depth - 1, inner);
  }
  // Now and then the last statement before the jump back steps another int local, which a
  // statement of the body may have given another kind.
  if (stepFault || m_rng.Chance(25)) {
    std::vector<Var> steppable;
    for (const Var& v : Plain(Ty::Int, true)) {
      if (v.where == Where::Local && !v.byRef) steppable.push_back(v);
    }
    if (stepFault && steppable.empty()) {
      Var fresh;
      fresh.where = Where::Local;
      fresh.index = NewLocal(Ty::Int, false, false);
      steppable.push_back(fresh);
    }
    if (!steppable.empty()) {
      const Var x = m_rng.Pick(steppable);
      if (stepFault) {
        Var flag = x;
        flag.ty = Ty::Bool;
        Var count = x;
        count.index = m_cx.counter;
        m_cx.callBudget = 0;
        auto when = std::make_unique<Stmt>();
        when->kind = Stmt::If;
        when->cond = BinaryOf(vrb::Eq, Ty::Bool, ReadOf(count), Constant(m_rng.Range(1, s->rounds - 2)));
        // Or the bool a call gives, "x = f(...)", or a comparison of its int ("x = f(...) < k"):
        // the run after the call writes it through the reference pushed before the call.
        ExprP value;
        if (m_rng.Chance(50)) {
          m_cx.callBudget = inner;
          value = Call(true, Ty::Bool);
          if (!value) {
            if (ExprP number = Call(true, Ty::Int)) {
              value = BinaryOf(static_cast<uint8_t>(vrb::Eq + m_rng.Below(6)), Ty::Bool, std::move(number),
                               SmallConstant());
            }
          }
          m_cx.callBudget = 0;
        }
        const bool fromCall = value != nullptr;
        if (!fromCall) value = ValueWithout(Ty::Bool, x.index);
        when->body.push_back(AssignTo(flag, nullptr, std::move(value)));
        s->body.push_back(std::move(when));
        if (fromCall) {
          // Sums that read x, often enough that the run after the call reads its int locals
          // without a look at their kinds (having looked as it started).
          Var sum = x;
          sum.index = NewLocal(Ty::Int, false, true);
          for (int k = 0; k < 10; ++k) {
            s->body.push_back(AssignTo(sum, nullptr, BinaryOf(vrb::Add, Ty::Int, ReadOf(sum), ReadOf(x))));
          }
        }
      }
      s->step.push_back(AssignTo(x, nullptr, BinaryOf(vrb::Add, Ty::Int, ReadOf(x), Constant(m_rng.Range(1, 3)))));
    }
  }
  m_cx.counter = outerCounter;
  --m_cx.loops;
  return s;
}

StmtP Generator::Statement(int depth, int budget) {
  const bool inLoop = m_cx.loops > 0;
  // Games' loops mostly hold int and text statements and calls.
  const size_t kind = m_rng.Weighted({30, inLoop ? 18 : 10, 8, depth > 0 ? 11 : 0, depth > 0 && budget >= 24 ? 9 : 0,
                                      inLoop ? 14 : 8, inLoop ? 6 : 0, inLoop ? 3 : 1, 2, 2, 2, 1, 1,
                                      m_cx.fn->hasResult ? 2 : 1, inLoop ? 5 : 1, inLoop ? 6 : 1});
  switch (kind) {
    case 0: return Assignment(Ty::Int, budget);
    case 1: return Assignment(Ty::Str, budget);
    case 2: return Assignment(Ty::Bool, budget);
    case 3: return IfStatement(depth, budget);
    case 4: return Loop(depth, budget, m_rng.Chance(m_cx.loops == 0 ? 12 : 4));
    case 5: {
      // A call as a statement: its result (if any) dropped.
      m_cx.callBudget = budget;
      ExprP call = Call(false, Ty::Int);
      if (!call) return Assignment(Ty::Int, budget);
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::Evaluate;
      if (m_functions[static_cast<size_t>(call->callee)].hasResult) s->op = m_rng.Chance(80) ? vrb::Drop : vrb::DropN;
      s->value = std::move(call);
      return s;
    }
    case 6: return Jumpy();
    case 7: {
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::Yield;
      return s;
    }
    case 8: {
      // An expression whose value goes unused.
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::Evaluate;
      s->op = m_rng.Chance(80) ? vrb::Drop : vrb::DropN;
      m_cx.callBudget = 0;
      static constexpr Ty kTypes[] = {Ty::Int, Ty::Bool, Ty::Str};
      s->value = Of(kTypes[m_rng.Below(3)], 1, 1);
      return s;
    }
    case 9:
    case 10: {
      static constexpr Ty kTypes[] = {Ty::Int, Ty::Int, Ty::Bool, Ty::Str};
      const Ty t = kTypes[m_rng.Below(4)];
      const std::vector<Var> arrays = Arrays(t, true);
      if (arrays.empty()) return Assignment(Ty::Int, budget);
      auto s = std::make_unique<Stmt>();
      s->target = m_rng.Pick(arrays);
      m_cx.callBudget = 0;
      if (kind == 9) {
        s->kind = Stmt::ListAssign;
        const int n = m_rng.Range(0, 5);
        for (int i = 0; i < n; ++i) {
          // Now and then a value of another kind, which the list leaves out.
          const Ty vt = m_rng.Chance(10) ? static_cast<Ty>((static_cast<int>(t) + 1) % 3) : t;
          s->values.push_back(Of(vt, 1, vt == Ty::Str && s->target.grows ? 1 : 0));
        }
      } else {
        s->kind = Stmt::Resize;
        switch (m_rng.Weighted({70, 15, 10, 5})) {
          case 0: s->value = Constant(m_rng.Range(0, 12)); break;
          case 1: s->value = Int(1); break;
          case 2: s->value = Constant(m_rng.Range(-3, -1)); break;
          default: s->value = Constant(m_rng.Chance(50) ? 65535 : 70000); break;
        }
      }
      return s;
    }
    case 11: {
      // A function started as a parallel process (its first tick at once, then every tick).
      std::vector<int> candidates;
      for (size_t r = static_cast<size_t>(m_cx.rank) + 1; r < m_functions.size(); ++r) {
        const Function& fn = m_functions[r];
        if (!fn.init && fn.params.empty() && fn.cost <= budget) candidates.push_back(static_cast<int>(r));
      }
      if (candidates.empty()) return Assignment(Ty::Int, budget);
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::Spawn;
      s->callee = m_rng.Pick(candidates);
      return s;
    }
    case 12: {
      // A local declared again: afresh, or (a fault) as another kind.
      std::vector<int16_t> locals;
      const std::vector<Local>& all = m_cx.body->locals;
      for (size_t i = m_cx.fn->params.size(); i < all.size(); ++i) {
        if (!all[i].reserved) locals.push_back(static_cast<int16_t>(i));
      }
      if (locals.empty()) return Assignment(Ty::Int, budget);
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::Declare;
      s->target.where = Where::Local;
      s->target.index = m_rng.Pick(locals);
      const Local& l = all[static_cast<size_t>(s->target.index)];
      s->op = DeclOp(l.ty, l.array);
      if (Fault()) s->op = DeclOp(static_cast<Ty>((static_cast<int>(l.ty) + 1) % 3), l.array);
      return s;
    }
    case 13: {
      // An early return under a condition.
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::If;
      m_cx.callBudget = 0;
      s->cond = Boolean(1);
      s->body.push_back(ReturnStatement());
      return s;
    }
    case 14: return Retype(budget);
    default: return LocalsTogether(budget);
  }
}

// Int locals with each other, as loops over ranges and grids use them: two of them (the loop's count
// among them), one and a constant or one and a computed int combined or compared into a variable,
// compared in a condition (which may leave the function with one of them: "if a[i] == x then
// return i end"), or an element at one of them read or written.
StmtP Generator::LocalsTogether(int budget) {
  std::vector<Var> locals;
  for (const Var& v : Plain(Ty::Int, false)) {
    if (v.where == Where::Local && !v.byRef) locals.push_back(v);
  }
  std::vector<Var> targets = Plain(Ty::Int, true);
  if (locals.empty() || targets.empty()) return Assignment(Ty::Int, budget);
  // Mostly into a local, as loops keep their sums and positions.
  std::vector<Var> ownTargets = targets;
  std::erase_if(ownTargets, [](const Var& v) { return v.where != Where::Local || v.byRef; });
  if (!ownTargets.empty() && m_rng.Chance(70)) targets = ownTargets;
  m_cx.callBudget = 0;
  auto local = [&] { return ReadOf(m_rng.Pick(locals)); };
  // An operand: mostly a local, else a constant or an int computed into a register.
  auto operand = [&]() -> ExprP {
    switch (m_rng.Weighted({60, 20, 20})) {
      case 0: return local();
      case 1: return SmallConstant();
      default: return BinaryOf(vrb::Add, Ty::Int, local(), SmallConstant());
    }
  };
  // Two operands, the first a local or a computed int, the second an operand.
  auto pair = [&](uint8_t op, Ty ty) {
    ExprP a = m_rng.Chance(75) ? local() : BinaryOf(vrb::Sub, Ty::Int, local(), SmallConstant());
    return BinaryOf(op, ty, std::move(a), operand());
  };
  const uint8_t comparison = static_cast<uint8_t>(vrb::Eq + m_rng.Below(6));
  const Function& fn = *m_cx.fn;
  switch (m_rng.Weighted({35, 25, 20, 20})) {
    case 0: {
      static constexpr uint8_t kOps[] = {vrb::Add, vrb::Add, vrb::Sub, vrb::Sub, vrb::Mul, vrb::Div,
                                         vrb::And, vrb::Or,  vrb::Xor, vrb::Mod, vrb::Shl, vrb::Sar};
      return AssignTo(m_rng.Pick(targets), nullptr, pair(kOps[m_rng.Below(std::size(kOps))], Ty::Int));
    }
    case 1: {
      const std::vector<Var> flags = Plain(Ty::Bool, true);
      if (flags.empty()) return AssignTo(m_rng.Pick(targets), nullptr, pair(vrb::Add, Ty::Int));
      return AssignTo(m_rng.Pick(flags), nullptr, pair(comparison, Ty::Bool));
    }
    case 2: {
      auto s = std::make_unique<Stmt>();
      s->kind = Stmt::If;
      s->cond = pair(comparison, Ty::Bool);
      if (fn.hasResult && fn.result == Ty::Int && m_rng.Chance(40)) {
        auto back = std::make_unique<Stmt>();
        back->kind = Stmt::Return;
        back->value = local();
        s->body.push_back(std::move(back));
      } else {
        s->body.push_back(AssignTo(m_rng.Pick(targets), nullptr, operand()));
      }
      return s;
    }
    default: {
      static constexpr Ty kTypes[] = {Ty::Int, Ty::Int, Ty::Bool, Ty::Str};
      const Ty t = kTypes[m_rng.Below(4)];
      std::vector<Var> arrays = Arrays(t, true);
      if (arrays.empty()) return AssignTo(m_rng.Pick(targets), nullptr, pair(vrb::Add, Ty::Int));
      // A local's array half the time, when the function has one (fewer functions do).
      std::vector<Var> own = arrays;
      std::erase_if(own, [](const Var& v) { return v.where != Where::Local; });
      if (!own.empty() && m_rng.Chance(50)) arrays = own;
      const Var array = m_rng.Pick(arrays);
      if (m_rng.Chance(50)) {
        // An element read at a local into a variable of its kind (a text that may have grown into
        // one that may grow).
        std::vector<Var> into = Plain(t, true);
        if (array.grows) std::erase_if(into, [](const Var& v) { return !v.grows; });
        if (into.empty()) return AssignTo(m_rng.Pick(targets), nullptr, pair(vrb::Add, Ty::Int));
        return AssignTo(m_rng.Pick(into), nullptr, ElementOf(array, local()));
      }
      // An element written at a local, a constant or a local and a constant ("a[i + 1]"), with a
      // local, a constant or a computed value.
      ExprP index;
      switch (m_rng.Weighted({45, 30, 25})) {
        case 0: index = local(); break;
        case 1: index = BinaryOf(m_rng.Chance(70) ? vrb::Add : vrb::Sub, Ty::Int, local(), SmallConstant()); break;
        default: index = Constant(m_rng.Range(0, 6)); break;
      }
      ExprP value = t == Ty::Int    ? operand()
                    : t == Ty::Bool ? (m_rng.Chance(50) ? Bool(m_rng.Chance(50)) : pair(comparison, Ty::Bool))
                                    : (array.grows || m_rng.Chance(50) ? Literal() : TextLeaf(0));
      return AssignTo(array, std::move(index), std::move(value));
    }
  }
}

// The main function's call of the deep recursion, as deep as it goes; its result (if any)
// assigned or dropped.
StmtP Generator::DeepCall() {
  const Function& fn = m_functions[1];
  ExprP call = CallOf(1);
  call->args[fn.depthParam] = Constant(fn.maxDepth);
  const std::vector<Var> targets = fn.hasResult && fn.result != Ty::Str ? Plain(fn.result, true) : std::vector<Var> {};
  if (!targets.empty() && m_rng.Chance(50)) return AssignTo(m_rng.Pick(targets), nullptr, std::move(call));
  auto s = std::make_unique<Stmt>();
  s->kind = Stmt::Evaluate;
  s->op = fn.hasResult ? vrb::Drop : 0;
  s->value = std::move(call);
  return s;
}

// ---- Costs ------------------------------------------------------------------------------------

int Generator::Cost(const Expr& e) const {
  int c = 1;
  for (const ExprP& a : e.args) c += Cost(*a);
  if (e.kind == Expr::Call) c += m_functions[static_cast<size_t>(e.callee)].cost + 2;
  return c;
}

int Generator::Cost(const Block& b) const {
  int c = 0;
  for (const StmtP& s : b) c += Cost(*s);
  return c;
}

int Generator::Cost(const Stmt& s) const {
  int c = 1;
  if (s.index) c += Cost(*s.index);
  if (s.value) c += Cost(*s.value);
  for (const ExprP& v : s.values) c += Cost(*v);
  switch (s.kind) {
    case Stmt::If: return c + Cost(*s.cond) + std::max(Cost(s.body), Cost(s.orelse)) + 1;
    case Stmt::While:
    case Stmt::DoWhile:
      return c + Cost(s.init) + s.rounds * ((s.cond ? Cost(*s.cond) : 0) + 2 + Cost(s.body) + Cost(s.step));
    case Stmt::BreakIf: return c + Cost(*s.cond);
    case Stmt::Spawn: return c + m_functions[static_cast<size_t>(s.callee)].cost;
    case Stmt::Sequence: return Cost(s.body);
    default: return c + 1;
  }
}

// ---- The program ------------------------------------------------------------------------------

void Generator::PlanVariables() {
  auto tags = [this](int n, int force) {
    std::vector<bool> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = force >= 0 && i < 2 ? i == force : m_rng.Chance(50);
    return out;
  };
  // Global int 0, bool 0 and texts 0 (which may grow) and 1 (which may not) always exist.
  m_globals.n = {static_cast<int16_t>(m_rng.Range(1, 6)), static_cast<int16_t>(m_rng.Range(1, 3)),
                 static_cast<int16_t>(m_rng.Range(2, 4)), static_cast<int16_t>(m_rng.Range(0, 3)),
                 static_cast<int16_t>(m_rng.Range(0, 2)), static_cast<int16_t>(m_rng.Range(0, 2))};
  m_globals.stringGrows = tags(m_globals.n[2], 0);
  if (m_globals.n[2] >= 2) m_globals.stringGrows[1] = false;
  m_globals.stringArrayGrows = tags(m_globals.n[5], -1);
  // Map script 2 has blocks of other sizes; a text of either keeps the same tag.
  for (size_t k = 0; k < 6; ++k) m_maps[0].n[k] = static_cast<int16_t>(m_rng.Range(0, k < 3 ? 4 : 2));
  for (size_t k = 0; k < 6; ++k) {
    m_maps[1].n[k] = static_cast<int16_t>(std::max(0, m_maps[0].n[k] + m_rng.Range(-1, 1)));
  }
  m_maps[0].stringGrows = tags(std::max(m_maps[0].n[2], m_maps[1].n[2]), -1);
  m_maps[0].stringArrayGrows = tags(std::max(m_maps[0].n[5], m_maps[1].n[5]), -1);
  m_maps[1].stringGrows = m_maps[0].stringGrows;
  m_maps[1].stringArrayGrows = m_maps[0].stringArrayGrows;
}

void Generator::PlanFunctions() {
  const bool maps = m_options.mapScripts;
  const int globals = m_rng.Range(1, 5);
  const int mapFunctions = maps ? m_rng.Range(0, 3) : 0;
  const bool mainInMap = mapFunctions > 0 && m_rng.Chance(20);
  // The callees in a random order after the main function.
  std::vector<char> inMap(static_cast<size_t>(globals + mapFunctions - 1), 0);
  for (size_t i = 0; i < inMap.size(); ++i) inMap[i] = static_cast<int>(i) < mapFunctions - (mainInMap ? 1 : 0);
  for (size_t i = inMap.size(); i > 1; --i) std::swap(inMap[i - 1], inMap[m_rng.Below(static_cast<uint32_t>(i))]);
  int16_t nextGlobal = 0;
  int16_t nextMap = 1;
  Function& main = m_functions.emplace_back();
  main.inMap = mainInMap;
  main.index = mainInMap ? nextMap++ : nextGlobal++;
  for (const char map : inMap) {
    Function& fn = m_functions.emplace_back();
    fn.inMap = map != 0;
    fn.index = map ? nextMap++ : nextGlobal++;
    const int params = m_rng.Range(0, 3);
    for (int i = 0; i < params; ++i) {
      static constexpr Param kParams[] = {{Ty::Int, false},  {Ty::Int, false}, {Ty::Int, false}, {Ty::Int, false},
                                          {Ty::Bool, false}, {Ty::Str, false}, {Ty::Str, false}, {Ty::Int, true},
                                          {Ty::Int, true},   {Ty::Bool, true}, {Ty::Str, true}};
      fn.params.push_back(kParams[m_rng.Below(std::size(kParams))]);
    }
    const size_t result = m_rng.Weighted({35, 40, 12, 13});
    static constexpr Ty kResults[] = {Ty::Int, Ty::Int, Ty::Bool, Ty::Str};
    fn.hasResult = result > 0;
    fn.result = kResults[result];
    if (m_rng.Chance(20)) {
      fn.recursive = true;
      fn.maxDepth = m_rng.Chance(10) ? m_rng.Range(20, 40) : m_rng.Range(1, 10);
      if (fn.params.empty()) fn.params.emplace_back();
      fn.depthParam = m_rng.Below(static_cast<uint32_t>(fn.params.size()));
      fn.params[fn.depthParam] = Param {};
    }
  }
  if (m_options.deepRecursion) {
    // The first callee: thousands of calls deep, as deep as a script may go (its frames fill
    // the value stack several times its first reservation). Texts mostly, by value, several
    // around the ints; the depth anywhere among them.
    if (m_functions.size() < 2) {
      Function& fn = m_functions.emplace_back();
      fn.inMap = false;
      fn.index = nextGlobal++;
      fn.hasResult = m_rng.Chance(50);
    }
    Function& fn = m_functions[1];
    fn.recursive = true;
    fn.deep = true;
    fn.maxDepth = m_rng.Range(1500, 3500);
    fn.params.clear();
    static constexpr Param kParams[] = {{Ty::Str, false, false}, {Ty::Str, false, false}, {Ty::Str, false, false},
                                        {Ty::Int, false, false}, {Ty::Int, false, false}, {Ty::Bool, false, false},
                                        {Ty::Int, true, false},  {Ty::Str, true, false},  {Ty::Bool, true, false},
                                        {Ty::Int, false, true},  {Ty::Str, false, true},  {Ty::Bool, false, true}};
    const int others = m_rng.Range(1, 5);
    for (int i = 0; i < others; ++i) fn.params.push_back(kParams[m_rng.Below(std::size(kParams))]);
    if (std::none_of(fn.params.begin(), fn.params.end(),
                     [](const Param& p) { return p.ty == Ty::Str && !p.byRef && !p.array; })) {
      fn.params[m_rng.Below(static_cast<uint32_t>(fn.params.size()))] = Param {Ty::Str, false, false};
    }
    fn.depthParam = m_rng.Below(static_cast<uint32_t>(fn.params.size() + 1));
    fn.params.insert(fn.params.begin() + static_cast<std::ptrdiff_t>(fn.depthParam), Param {});
  }
  if (maps) {
    Function& init = m_functions.emplace_back();
    init.inMap = true;
    init.index = 0;
    init.init = true;
  }
}

// Map function 0, run when its map script loads: a few assignments, no loops, no calls.
void Generator::MakeInit(Function& fn, int variant) {
  m_cx = Context {};
  m_cx.fn = &fn;
  m_cx.rank = static_cast<int>(m_functions.size());
  m_cx.variant = variant;
  m_cx.body = &fn.bodies[variant];
  m_cx.useMap = true;
  const int n = m_rng.Range(0, 4);
  for (int i = 0; i < n; ++i) {
    static constexpr Ty kTypes[] = {Ty::Int, Ty::Int, Ty::Bool, Ty::Str};
    m_cx.body->block.push_back(Assignment(kTypes[m_rng.Below(4)], 0));
  }
  m_cx.body->block.push_back(ReturnStatement());
}

void Generator::MakeBody(Function& fn, int rank, int variant) {
  m_cx = Context {};
  m_cx.fn = &fn;
  m_cx.rank = rank;
  m_cx.variant = variant;
  m_cx.body = &fn.bodies[variant];
  m_cx.bounded = !m_options.mayRunForever;
  m_cx.useMap = fn.inMap || m_rng.Chance(m_options.mapScripts ? 25 : 8);
  m_cx.deep = fn.deep;
  Body& body = *m_cx.body;
  // The cost of this body alone (the other map script's body may cost more); a recursive call
  // counts as its arguments only here.
  const int otherCost = fn.cost;
  fn.cost = 0;
  for (size_t i = 0; i < fn.params.size(); ++i) {
    Local l;
    l.ty = fn.params[i].ty;
    l.byRef = fn.params[i].byRef;
    l.array = fn.params[i].array;
    // A deep recursion's texts never grow, so its text parameters are read as any text.
    l.grows = l.ty == Ty::Str && !fn.deep;
    // A text passed by value shares the caller's text object: a write to the parameter writes the
    // caller's variable too, which could then double itself ("p = g .. g" with g passed as p), so
    // the program only reads it.
    l.reserved = (fn.recursive && i == fn.depthParam) || (l.ty == Ty::Str && !l.byRef);
    l.declared = false;
    body.locals.push_back(l);
  }
  const int extra = m_rng.Range(0, 5);
  for (int i = 0; i < extra; ++i) {
    switch (m_rng.Weighted({40, 15, 20, 12, 5, 8})) {
      case 0: NewLocal(Ty::Int, false, false); break;
      case 1: NewLocal(Ty::Bool, false, false); break;
      case 2: NewLocal(Ty::Str, false, false); break;
      case 3: NewLocal(Ty::Int, true, false); break;
      case 4: NewLocal(Ty::Bool, true, false); break;
      default: NewLocal(Ty::Str, true, false); break;
    }
  }
  Block& block = body.block;
  int budget = rank == 0 ? 2500 : m_rng.Range(40, 700);
  if (rank == 0) {
    // The main function: a start, most often a loop that yields each time round, an end.
    if (m_options.deepRecursion) block.push_back(DeepCall());
    int start = budget / 5;
    Statements(block, m_rng.Range(1, 4), 2, start);
    if (m_rng.Chance(75)) {
      int loop = budget;
      // Where the quit watch gives the tick up, often a loop that never yields: each tick then
      // ends at a quit check.
      block.push_back(Loop(3, loop, m_cx.bounded || m_rng.Chance(40)));
    }
    int end = budget / 5;
    Statements(block, m_rng.Range(0, 3), 2, end);
  } else if (fn.recursive) {
    // if (depth > 0) { ...; [x =] f(depth - 1, ...); ... }
    int level = std::max(8, budget / fn.maxDepth);
    auto s = std::make_unique<Stmt>();
    s->kind = Stmt::If;
    Var depth;
    depth.where = Where::Local;
    depth.index = static_cast<int16_t>(fn.depthParam);
    s->cond = m_rng.Chance(70) ? BinaryOf(vrb::Gt, Ty::Bool, ReadOf(depth), Constant(0))
                               : BinaryOf(vrb::Lt, Ty::Bool, Constant(0), ReadOf(depth));
    int before = level / 2;
    Statements(s->body, m_rng.Range(0, 3), 1, before);
    ExprP self = CallOf(rank);
    self->args[fn.depthParam] = BinaryOf(vrb::Sub, Ty::Int, ReadOf(depth), Constant(1));
    if (fn.deep) {
      // Mostly the parameters passed on as they came: a text parameter read where it lies in
      // the caller's frame, an array shared, a reference passed on.
      for (size_t i = 0; i < fn.params.size(); ++i) {
        const Param& p = fn.params[i];
        if (i == fn.depthParam || m_rng.Chance(p.ty == Ty::Str || p.array || p.byRef ? 20 : 50)) continue;
        Var own;
        own.where = Where::Local;
        own.index = static_cast<int16_t>(i);
        own.ty = p.ty;
        own.array = p.array;
        own.byRef = p.byRef;
        if (p.byRef) {
          self->args[i] = std::make_unique<Expr>();
          self->args[i]->kind = Expr::Reference;
          self->args[i]->ty = p.ty;
          self->args[i]->var = own;
        } else {
          self->args[i] = ReadOf(own);
        }
      }
    }
    if (fn.hasResult && m_rng.Chance(30)) {
      // "return f(depth - 1, ...)": the value goes back up through every caller at once.
      auto back = std::make_unique<Stmt>();
      back->kind = Stmt::Return;
      back->value = std::move(self);
      s->body.push_back(std::move(back));
    } else {
      std::vector<Var> targets = fn.hasResult ? Plain(fn.result, true) : std::vector<Var> {};
      if (fn.hasResult && fn.result != Ty::Str && !targets.empty() && m_rng.Chance(60)) {
        s->body.push_back(AssignTo(m_rng.Pick(targets), nullptr, std::move(self)));
      } else {
        auto call = std::make_unique<Stmt>();
        call->kind = Stmt::Evaluate;
        call->op = fn.hasResult ? vrb::Drop : 0;
        call->value = std::move(self);
        s->body.push_back(std::move(call));
      }
      int after = level / 2;
      Statements(s->body, m_rng.Range(0, 2), 1, after);
    }
    block.push_back(std::move(s));
  } else {
    Statements(block, m_rng.Range(1, 6), 2, budget);
  }
  block.push_back(ReturnStatement());
  const int cost = Cost(block) * (fn.recursive ? fn.maxDepth + 1 : 1);
  m_cx.deep = false;
  fn.cost = std::max(otherCost, cost);
}

// ---- Writing ----------------------------------------------------------------------------------

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* OpText(uint8_t op) {
  switch (op) {
    case vrb::Add: return "+";
    case vrb::Mul: return "*";
    case vrb::Sub: return "-";
    case vrb::Div: return "/";
    case vrb::And: return "&";
    case vrb::Or: return "|";
    case vrb::Xor: return "^";
    case vrb::Mod: return "%";
    case vrb::Pow: return "**";
    case vrb::Shl: return "<<";
    case vrb::Sar: return ">>";
    case vrb::Eq:
    case vrb::StrEq:
    case vrb::BoolEq: return "==";
    case vrb::Ne:
    case vrb::StrNe:
    case vrb::BoolNe: return "!=";
    case vrb::Gt:
    case vrb::StrGt: return ">";
    case vrb::Ge:
    case vrb::StrGe: return ">=";
    case vrb::Lt:
    case vrb::StrLt: return "<";
    case vrb::Le:
    case vrb::StrLe: return "<=";
    case vrb::BoolAnd: return "&&";
    case vrb::BoolOr: return "||";
    case vrb::Concat: return "..";
    default: return "?";
  }
}

std::string VarName(const Var& v) {
  if (v.where == Where::Local) return "l" + std::to_string(v.index);
  std::string name = v.where == Where::Global ? "g" : "m";
  name += v.ty == Ty::Int ? "i" : v.ty == Ty::Bool ? "b" : "s";
  if (v.array) name += "a";
  return name + std::to_string(v.index);
}

// Writes one function's code and its lines of the listing, each statement with the code
// position where it begins.
class Writer {
public:
  Writer(const std::vector<Function>& functions, VrbFunction& f, uint32_t codeStart, std::string& listing)
      : m_functions(functions), m_f(f), m_codeStart(codeStart), m_out(listing) {}

  void Write(const Function& fn, const Body& body) {
    std::string head = fn.Name() + "(";
    for (size_t i = 0; i < fn.params.size(); ++i) {
      if (i > 0) head += ", ";
      head += std::string(fn.params[i].byRef ? "ref " : "") + TypeName(fn.params[i].ty, fn.params[i].array) + " l" +
              std::to_string(i);
    }
    head += ")";
    if (fn.hasResult) head += std::string(" -> ") + TypeName(fn.result, false);
    if (fn.recursive) {
      head +=
          "  [recursive, depth in l" + std::to_string(fn.depthParam) + ", at most " + std::to_string(fn.maxDepth) + "]";
    }
    if (fn.init) head += "  [runs when the map script loads]";
    head += "  id " + std::to_string(fn.Id() & 0x7FFFFFFFu) + ", header at " + std::to_string(m_codeStart - 4);
    m_out += head + "\n";
    for (size_t i = fn.params.size(); i < body.locals.size(); ++i) {
      const Local& l = body.locals[i];
      const std::string name = "l" + std::to_string(i);
      if (l.declared) {
        Line(1, std::string(TypeName(l.ty, l.array)) + " " + name + ";" + (l.reserved ? "  // a count" : ""));
        m_f.Op(DeclOp(l.ty, l.array)).I16(static_cast<int16_t>(i));
      } else {
        m_out += "        " + std::string(TypeName(l.ty, l.array)) + " " + name + ";  // int 0, undeclared" +
                 (l.reserved ? ", a count" : "") + "\n";
      }
    }
    Statements(body.block, 1);
    m_out += "\n";
  }

private:
  void Line(int indent, const std::string& text) {
    char position[16];
    std::snprintf(position, sizeof position, "%6u  ", m_codeStart + static_cast<uint32_t>(m_f.CodeSize()));
    m_out += position + std::string(static_cast<size_t>(indent) * 2, ' ') + text + "\n";
  }
  void Close(int indent, const std::string& text) {
    m_out += "        " + std::string(static_cast<size_t>(indent) * 2, ' ') + text + "\n";
  }
  std::string NewLabel() { return "L" + std::to_string(m_labels++); }

  std::string Text(const Expr& e) const {
    switch (e.kind) {
      case Expr::Constant: return std::to_string(e.value);
      case Expr::BoolConstant: return e.value != 0 ? "true" : "false";
      case Expr::Literal: return Quoted(e.text);
      case Expr::Read: return (e.viaRef ? "ref " : "") + VarName(e.var);
      case Expr::Element: return (e.viaRef ? "ref " : "") + VarName(e.var) + "[" + Text(*e.args[0]) + "]";
      case Expr::Binary: return "(" + Text(*e.args[0]) + " " + OpText(e.op) + " " + Text(*e.args[1]) + ")";
      case Expr::Unary: return (e.op == vrb::Not ? "!" : "iszero ") + Text(*e.args[0]);
      case Expr::Call: {
        std::string s = (e.fromStack ? "call-by-id " : "") + m_functions[static_cast<size_t>(e.callee)].Name() + "(";
        for (size_t i = 0; i < e.args.size(); ++i) s += (i > 0 ? ", " : "") + Text(*e.args[i]);
        return s + ")";
      }
      case Expr::Builtin: {
        const char* name = e.op == vrb::StrLength     ? "len"
                           : e.op == vrb::SubString   ? "substr"
                           : e.op == vrb::Find        ? "find"
                           : e.op == vrb::FindReverse ? "rfind"
                                                      : "random";
        std::string s = std::string(name) + "(";
        for (size_t i = 0; i < e.args.size(); ++i) s += (i > 0 ? ", " : "") + Text(*e.args[i]);
        return s + ")";
      }
      case Expr::Length: return "size(" + VarName(e.var) + ")";
      case Expr::Reference: return "&" + VarName(e.var) + (e.args.empty() ? "" : "[" + Text(*e.args[0]) + "]");
      case Expr::Format: {
        std::string s = "format(" + Quoted(e.text);
        for (const ExprP& a : e.args) s += ", " + Text(*a);
        return s + ")";
      }
    }
    return "?";
  }

  void Value(const Expr& e) {
    switch (e.kind) {
      case Expr::Constant:
        m_f.Op(e.op);
        if (e.op == vrb::PushU8) m_f.U8(static_cast<uint8_t>(e.value));
        if (e.op == vrb::PushU16) m_f.I16(static_cast<int16_t>(e.value));
        if (e.op == vrb::PushU32) m_f.U32(static_cast<uint32_t>(e.value));
        return;
      case Expr::BoolConstant: m_f.Bool(e.value != 0); return;
      case Expr::Literal: m_f.Str(e.text); return;
      case Expr::Read: m_f.Var(e.viaRef ? RefBase(e.ty) : ValueBase(e.ty), ScopeOf(e.var.where), e.var.index); return;
      case Expr::Element:
        Value(*e.args[0]);
        m_f.Var(e.viaRef ? ElementRefBase(e.ty) : ElementBase(e.ty), ScopeOf(e.var.where), e.var.index);
        return;
      case Expr::Binary:
      case Expr::Unary:
      case Expr::Builtin:
        for (const ExprP& a : e.args) Value(*a);
        m_f.Op(e.op);
        return;
      case Expr::Call: {
        for (const ExprP& a : e.args) Value(*a);
        const uint32_t id = m_functions[static_cast<size_t>(e.callee)].Id();
        if (e.fromStack) {
          m_f.Op(vrb::PushU32).U32(id).Op(vrb::CallFromStack);
        } else {
          m_f.Call(id);
        }
        return;
      }
      case Expr::Length:
        m_f.Var(ArrayRefBase(e.var.ty), ScopeOf(e.var.where), e.var.index).Op(vrb::ArrayLength);
        return;
      case Expr::Reference:
        if (e.var.byRef) {
          // The reference the parameter holds, passed on.
          m_f.Var(ValueBase(e.ty), VScope::Local, e.var.index);
        } else if (e.var.array && e.args.empty()) {
          m_f.Var(ArrayRefBase(e.ty), ScopeOf(e.var.where), e.var.index);
        } else if (e.var.array) {
          Value(*e.args[0]);
          m_f.Var(ElementRefBase(e.ty), ScopeOf(e.var.where), e.var.index);
        } else {
          m_f.Var(RefBase(e.ty), ScopeOf(e.var.where), e.var.index);
        }
        return;
      case Expr::Format:
        m_f.Str(e.text);
        for (const ExprP& a : e.args) Value(*a);
        m_f.Op(vrb::Format).U8(static_cast<uint8_t>(e.args.size()));
        return;
    }
  }

  std::string Target(const Stmt& s) const {
    if (s.target.byRef) return "*" + VarName(s.target);
    return VarName(s.target) + (s.index ? "[" + Text(*s.index) + "]" : "");
  }

  void Statements(const Block& block, int indent) {
    for (const StmtP& s : block) Statement(*s, indent);
  }

  void Statement(const Stmt& s, int indent) {
    switch (s.kind) {
      case Stmt::Assign: {
        Line(indent, Target(s) + " = " + Text(*s.value) + ";");
        const Ty ty = s.target.ty;
        if (s.target.byRef) {
          m_f.Var(ValueBase(ty), VScope::Local, s.target.index);
        } else if (s.index) {
          Value(*s.index);
          m_f.Var(ElementRefBase(ty), ScopeOf(s.target.where), s.target.index);
        } else {
          m_f.Var(RefBase(ty), ScopeOf(s.target.where), s.target.index);
        }
        Value(*s.value);
        m_f.Op(AssignOp(ty));
        return;
      }
      case Stmt::If: {
        const std::string otherwise = NewLabel();
        const std::string end = NewLabel();
        Line(indent, "if (" + Text(*s.cond) + ") {");
        Value(*s.cond);
        m_f.JumpTo(vrb::JumpIfFalse, s.hasElse ? otherwise : end);
        Statements(s.body, indent + 1);
        if (s.hasElse) {
          m_f.JumpTo(vrb::Jump, end);
          Line(indent, "} else {");
          m_f.Label(otherwise);
          Statements(s.orelse, indent + 1);
        }
        m_f.Label(end);
        Close(indent, "}");
        return;
      }
      case Stmt::While:
      case Stmt::DoWhile: {
        const std::string top = NewLabel();
        const std::string next = NewLabel();
        const std::string end = NewLabel();
        Statements(s.init, indent);
        if (s.kind == Stmt::DoWhile) {
          Line(indent, "do {");
          m_f.Label(top);
        } else {
          Line(indent, s.cond ? "while (" + Text(*s.cond) + ") {" : std::string("loop {"));
          m_f.Label(top);
          if (s.cond) {
            Value(*s.cond);
            m_f.JumpTo(vrb::JumpIfFalse, end);
          }
        }
        m_loops.emplace_back(next, end);
        Statements(s.body, indent + 1);
        Line(indent, "next:");
        m_f.Label(next);
        Statements(s.step, indent + 1);
        m_loops.pop_back();
        if (s.kind == Stmt::DoWhile) {
          Line(indent, "} while (" + Text(*s.cond) + ");");
          Value(*s.cond);
          m_f.JumpTo(vrb::JumpIfTrue, top);
        } else {
          m_f.JumpTo(vrb::Jump, top);
          Close(indent, "}");
        }
        m_f.Label(end);
        return;
      }
      case Stmt::Break:
        Line(indent, "break;");
        m_f.JumpTo(vrb::Jump, m_loops.back().second);
        return;
      case Stmt::Continue:
        Line(indent, "continue;");
        m_f.JumpTo(vrb::Jump, m_loops.back().first);
        return;
      case Stmt::BreakIf:
        Line(indent, "break if (" + Text(*s.cond) + ");");
        Value(*s.cond);
        m_f.JumpTo(vrb::JumpIfTrue, m_loops.back().second);
        return;
      case Stmt::Yield:
        Line(indent, "yield;");
        m_f.Yield();
        return;
      case Stmt::Evaluate:
        Line(indent, Text(*s.value) + (s.op == vrb::DropN ? ";  // dropped by DropN 1" : ";"));
        Value(*s.value);
        if (s.op == vrb::Drop) m_f.Op(vrb::Drop);
        if (s.op == vrb::DropN) m_f.Op(vrb::DropN).U8(1);
        return;
      case Stmt::Return:
        Line(indent, s.value ? "return " + Text(*s.value) + ";" : std::string("return;"));
        if (s.value) Value(*s.value);
        m_f.Return();
        return;
      case Stmt::Declare: {
        static constexpr const char* kNames[] = {"int", "bool", "str", "object", "int[]", "bool[]", "str[]"};
        Line(indent,
             std::string("declare l") + std::to_string(s.target.index) + " as " + kNames[s.op - vrb::DeclInt] + ";");
        m_f.Op(s.op).I16(s.target.index);
        return;
      }
      case Stmt::ListAssign: {
        std::string text = VarName(s.target) + " = [";
        for (size_t i = 0; i < s.values.size(); ++i) text += (i > 0 ? ", " : "") + Text(*s.values[i]);
        Line(indent, text + "];");
        for (const ExprP& v : s.values) Value(*v);
        m_f.Var(ArrayRefBase(s.target.ty), ScopeOf(s.target.where), s.target.index);
        m_f.Op(ListOp(s.target.ty)).U32(static_cast<uint32_t>(s.values.size()));
        return;
      }
      case Stmt::Resize:
        Line(indent, "resize(" + VarName(s.target) + ", " + Text(*s.value) + ");");
        m_f.Var(ArrayRefBase(s.target.ty), ScopeOf(s.target.where), s.target.index);
        Value(*s.value);
        m_f.Op(vrb::ArrayResize);
        return;
      case Stmt::Sequence: Statements(s.body, indent); return;
      case Stmt::Spawn:
        Line(indent, "spawn " + m_functions[static_cast<size_t>(s.callee)].Name() + ";");
        m_f.Op(vrb::Spawn).U32(m_functions[static_cast<size_t>(s.callee)].Id());
        return;
    }
  }

  const std::vector<Function>& m_functions;
  VrbFunction& m_f;
  uint32_t m_codeStart;
  std::string& m_out;
  int m_labels = 0;
  std::vector<std::pair<std::string, std::string>> m_loops;  // continue and break labels
};

std::string CountsText(const Counts& c) {
  std::string s = std::to_string(c.n[0]) + " int, " + std::to_string(c.n[1]) + " bool, " + std::to_string(c.n[2]) +
                  " str, " + std::to_string(c.n[3]) + " int[], " + std::to_string(c.n[4]) + " bool[], " +
                  std::to_string(c.n[5]) + " str[]";
  std::string grows;
  for (size_t i = 0; i < c.stringGrows.size() && i < static_cast<size_t>(c.n[2]); ++i) {
    if (c.stringGrows[i]) grows += " s" + std::to_string(i);
  }
  for (size_t i = 0; i < c.stringArrayGrows.size() && i < static_cast<size_t>(c.n[5]); ++i) {
    if (c.stringArrayGrows[i]) grows += " sa" + std::to_string(i);
  }
  return s + (grows.empty() ? "" : "; texts that grow:" + grows);
}

GeneratedProgram Generator::Make() {
  m_faults = m_options.wrongKinds ? m_rng.Range(1, 2) : 0;
  m_stepFault = m_options.wrongKinds && m_rng.Chance(50);
  PlanVariables();
  PlanFunctions();
  // Callees first, so that each caller knows what a call costs.
  for (size_t r = m_functions.size(); r-- > 0;) {
    Function& fn = m_functions[r];
    for (int variant = 0; variant < (fn.inMap ? 2 : 1); ++variant) {
      if (fn.init) {
        MakeInit(fn, variant);
      } else {
        MakeBody(fn, static_cast<int>(r), variant);
      }
    }
  }

  GeneratedProgram out;
  const Function& main = m_functions[0];
  out.entry = main.Id();
  auto writeScript = [&](VrbScript& script, const Counts& counts, bool map, int variant, const char* title) {
    script.Counts(counts.n[0], counts.n[1], counts.n[2], counts.n[3], counts.n[4], counts.n[5]);
    out.listing += std::string(title) + ": " + CountsText(counts) + "\n\n";
    std::vector<const Function*> order;
    for (const Function& fn : m_functions) {
      if (fn.inMap == map) order.push_back(&fn);
    }
    std::sort(order.begin(), order.end(), [](const Function* a, const Function* b) { return a->index < b->index; });
    uint32_t offset = 0;
    for (const Function* fn : order) {
      const Body& body = fn->bodies[variant];
      VrbFunction& f = script.Function(static_cast<uint16_t>(fn->params.size()),
                                       static_cast<int16_t>(body.locals.size() - fn->params.size()), fn->hasResult);
      Writer(m_functions, f, offset + 4, out.listing).Write(*fn, body);
      offset += 4 + static_cast<uint32_t>(f.CodeSize());
    }
  };
  writeScript(out.global, m_globals, false, 0, "global script, variables g");
  if (m_options.mapScripts) {
    writeScript(out.maps.emplace_back(), m_maps[0], true, 0, "map script 1, variables m");
    writeScript(out.maps.emplace_back(), m_maps[1], true, 1, "map script 2, variables m");
  }
  return out;
}

}  // namespace

GeneratedProgram GenerateProgram(uint64_t seed, const ProgramOptions& options) {
  return Generator(seed, options).Make();
}

}  // namespace QorTest
