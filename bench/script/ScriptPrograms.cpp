/*
 * Builds each benchmark program as hand-assembled script bytecode in the statement shapes the
 * game's compiler emits, and pairs it with a Lua source computing the same result. The statement
 * helpers at the top take Emit callbacks that push operands in the order the stack machine
 * consumes them: a reference first, then the value, then the assign or jump op. Every builder
 * first creates function 0 as the entry, which writes its result to global int 0 through Checksum
 * and returns. Functions created after it are reached by index through GlobalFn, in the order they
 * are created. Programs() builds the table of names, sizes, builders and Lua twins once and hands
 * out the same vector on every call.
 */
#include "bench/script/ScriptPrograms.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <string>

#include "bench/script/ScriptForms.h"

namespace QorBench {
namespace {

using QorTest::GlobalFn;
using QorTest::VrbScript;
using Emit = std::function<void()>;

// Statements in the compiler's shapes. Labels are unique over the whole benchmark.
std::string NewLabel() {
  // One counter shared by every builder and every run, so the label text never repeats: two nested
  // loops, or two programs built into the same function, cannot resolve a jump to the wrong place.
  static int next = 0;
  return "p" + std::to_string(next++);
}

// while condition do body end: the condition, JumpIfFalse to the end, the body, Jump back.
void While(VrbFunction& f, const Emit& condition, const Emit& body) {
  // Both labels are taken before anything is emitted, so labels made by statements nested inside
  // the body are always newer than these two.
  const std::string top = NewLabel();
  const std::string end = NewLabel();
  f.Label(top);
  condition();
  // The jump pops the condition's value, so a condition callback must leave exactly one value on
  // the stack.
  f.JumpTo(vrb::JumpIfFalse, end);
  body();
  // The condition is tested again at the top on every pass. If it is false on entry, the body runs
  // zero times.
  f.JumpTo(vrb::Jump, top).Label(end);
}

// if condition then part end: the condition and JumpIfFalse over the part.
void If(VrbFunction& f, const Emit& condition, const Emit& part) {
  // Only one label is needed because there is no else branch. When the part ends in a Return, as
  // in fib's base case, the end label is reached only on the false path.
  const std::string end = NewLabel();
  condition();
  f.JumpTo(vrb::JumpIfFalse, end);
  part();
  f.Label(end);
}

// if condition then part else otherwise end (an else-if is an if in the else part).
void IfElse(VrbFunction& f, const Emit& condition, const Emit& part, const Emit& otherwise) {
  const std::string other = NewLabel();
  const std::string end = NewLabel();
  condition();
  // A false condition skips past the part and the unconditional Jump, landing on the otherwise
  // code.
  f.JumpTo(vrb::JumpIfFalse, other);
  part();
  // The Jump after the part keeps a taken then-branch from falling through into the otherwise
  // code.
  f.JumpTo(vrb::Jump, end).Label(other);
  otherwise();
  f.Label(end);
}

// Int locals: the value, an assignment, a step by one.
VrbFunction& L(VrbFunction& f, int16_t i) { return Local(f, vrb::IntValue, i); }
// Assignment order for an int local: the reference is pushed before the value, and AssignInt
// consumes both. Emitting the value first would leave the operands in the wrong order for
// AssignInt.
void Set(VrbFunction& f, int16_t i, const Emit& value) {
  Local(f, vrb::IntRef, i);
  value();
  f.Op(vrb::AssignInt);
}
void SetK(VrbFunction& f, int16_t i, uint32_t v) {
  // The lambda captures f and v by reference, which is sound because Set calls it before SetK
  // returns.
  Set(f, i, [&] { K(f, v); });
}
// i = i + 1 spelled out as load, constant, Add and assign, because the emitted forms include no
// increment op.
void Increment(VrbFunction& f, int16_t i) {
  Set(f, i, [&] {
    L(f, i);
    K(f, 1);
    f.Op(vrb::Add);
  });
}
void Decrement(VrbFunction& f, int16_t i) {
  Set(f, i, [&] {
    L(f, i);
    K(f, 1);
    f.Op(vrb::Sub);
  });
}
// i = from; while i < limit do body; i = i + 1 end (the comparison may be another).
void CountedLoop(VrbFunction& f, int16_t i, uint32_t from, const Emit& limit, const Emit& body,
                 uint8_t comparison = vrb::Lt) {
  // The counter is set once before the loop. With the default Lt, i runs over the half-open range
  // from up to limit - 1, so from >= limit runs the body zero times.
  SetK(f, i, from);
  While(
      f,
      [&] {
        L(f, i);
        // The limit callback is emitted inside the condition, so it is re-evaluated before every
        // pass. BubbleSort relies on this for its shrinking inner bound n - 1 - i.
        limit();
        f.Op(comparison);
      },
      [&] {
        body();
        // The step comes after the body, so the body sees from on its first pass and the counter
        // is one past the last value when the loop ends.
        Increment(f, i);
      });
}
void CountedLoop(VrbFunction& f, int16_t i, uint32_t from, uint32_t limit, const Emit& body) {
  // A constant limit is pushed afresh by K on each test, in the narrowest push that holds it.
  CountedLoop(
      f, i, from, [&] { K(f, limit); }, body);
}
// The checksum: global int 0 = value.
void Checksum(VrbFunction& f, const Emit& value) {
  // Global int 0 is the one result every program leaves. The reference is pushed before the value,
  // as in Set.
  Global(f, vrb::IntRef, 0);
  value();
  f.Op(vrb::AssignInt);
}
// x = (x * 1103 + 12345) % 65536, x a local: the programs' number generator.
void NextRandom(VrbFunction& f, int16_t x) {
  Set(f, x, [&] {
    // Traced from the seed 12345: 12345 * 1103 + 12345 = 13628880, and 13628880 % 65536 = 62928.
    // Because x stays below 65536, x * 1103 + 12345 stays well below 2^31.
    L(f, x);
    K(f, 1103);
    f.Op(vrb::Mul);
    K(f, 12345);
    f.Op(vrb::Add);
    // 65536 is one past the 16-bit range, so K emits it with the 32-bit push.
    K(f, 65536);
    f.Op(vrb::Mod);
  });
}
// resize(a, 0) of global array a (named by its whole-array reference form): the array emptied and
// its storage given back, so that each run fills it anew, as Lua's twin fills a new table.
void Empty(VrbFunction& f, uint8_t wholeArrayForm, int16_t array) {
  // The whole-array reference form is pushed with the new length 0, and ArrayResize consumes both.
  Global(f, wholeArrayForm, array);
  K(f, 0);
  f.Op(vrb::ArrayResize);
}
// Global string array a gets the texts as its elements 0, 1, ...
void FillStrings(VrbFunction& f, int16_t array, std::initializer_list<const char*> texts) {
  uint32_t e = 0;
  for (const char* text : texts) {
    // The element index goes on the stack first, then the element reference form that takes it,
    // then the text and the assign. The index rises 0, 1, 2 in list order.
    K(f, e++);
    Global(f, vrb::StringElementRef, array).Str(text).Op(vrb::AssignString);
  }
}

// fib(n): if n < 2 then return n end; return fib(n - 1) + fib(n - 2). The checksum is fib(N).
void Recursion(VrbScript& s, int32_t n) {
  // One global int for the checksum. The fib function created below becomes GlobalFn(1).
  s.Counts(1, 0, 0);
  auto& main = s.Function(0, 0);
  Checksum(main, [&] {
    // The argument is pushed before the call. With N = 22 from the table, the checksum is fib(22)
    // = 17711.
    K(main, static_cast<uint32_t>(n));
    main.Call(GlobalFn(1));
  });
  main.Return();
  // One parameter and no further locals, so local 0 is n.
  auto& fib = s.Function(1, 0, true);
  If(
      fib,
      [&] {
        L(fib, 0);
        K(fib, 2);
        fib.Op(vrb::Lt);
      },
      [&] { L(fib, 0).Return(); });
  L(fib, 0);
  K(fib, 1);
  // fib(n - 1)'s result stays on the stack while n - 2 is computed and the second call made. The
  // Add then sums the two results.
  fib.Op(vrb::Sub).Call(GlobalFn(1));
  L(fib, 0);
  K(fib, 2);
  fib.Op(vrb::Sub).Call(GlobalFn(1)).Op(vrb::Add).Return();
}

// A sieve of Eratosthenes over global bool array 0 below N; the checksum is the prime count.
void Sieve(VrbScript& s, int32_t n) {
  // Locals 0 to 2 are i, j and count in enum order, and the bool array is global bool array 0.
  s.Counts(1, 0, 0, 0, 1);
  enum : int16_t { i, j, count };
  auto& f = s.Function(0, 3);
  Empty(f, vrb::BoolArrayRef, 0);
  const auto size = static_cast<uint32_t>(n);
  // Marks indexes 2 to N - 1 not composite. Elements 0 and 1 are never set and never read.
  CountedLoop(f, i, 2, size, [&] {
    L(f, i);
    Global(f, vrb::BoolElementRef, 0).Bool(false).Op(vrb::AssignBool);
  });
  SetK(f, count, 0);
  CountedLoop(f, i, 2, size, [&] {
    If(
        f,
        [&] {
          L(f, i);
          // Reads element i and negates it, so the If body runs for each i still unmarked, which
          // is each prime.
          Global(f, vrb::BoolElement, 0).Op(vrb::Not);
        },
        [&] {
          Increment(f, count);
          // Marking starts at i + i and steps by i, matching the Lua twin's for j = i + i, N - 1,
          // i.
          Set(f, j, [&] {
            L(f, i);
            L(f, i);
            f.Op(vrb::Add);
          });
          While(
              f,
              [&] {
                L(f, j);
                K(f, size);
                f.Op(vrb::Lt);
              },
              [&] {
                L(f, j);
                Global(f, vrb::BoolElementRef, 0).Bool(true).Op(vrb::AssignBool);
                Set(f, j, [&] {
                  L(f, j);
                  L(f, i);
                  f.Op(vrb::Add);
                });
              });
        });
  });
  // The checksum is the number of primes below N.
  Checksum(f, [&] { L(f, count); });
  f.Return();
}

// Bubble sort of N generated values in global int array 0, swapping through a local; the
// checksum is a polynomial hash of the sorted array.
void BubbleSort(VrbScript& s, int32_t n) {
  // One int array, global int array 0, holds the values to sort.
  s.Counts(1, 0, 0, 1);
  enum : int16_t { i, j, x, t, c };
  auto& f = s.Function(0, 5);
  Empty(f, vrb::IntArrayRef, 0);
  const auto size = static_cast<uint32_t>(n);
  SetK(f, x, 12345);
  // Fills elements 0 to N - 1. The Lua twin fills 1 to N, so the same values land one index lower
  // here.
  CountedLoop(f, i, 0, size, [&] {
    NextRandom(f, x);
    L(f, i);
    Global(f, vrb::IntElementRef, 0);
    L(f, x);
    f.Op(vrb::AssignInt);
  });
  // Pushes only the index j + 1. Each use is followed by the element form that consumes it.
  auto elementAtNext = [&] {  // a[j + 1]
    L(f, j);
    K(f, 1);
    f.Op(vrb::Add);
  };
  // i runs 0 to N - 2, and for each i the inner loop compares pairs j, j + 1 for j below N - 1 -
  // i.
  CountedLoop(f, i, 0, size - 1, [&] {
    CountedLoop(
        f, j, 0,
        [&] {  // n - 1 - i
          K(f, size - 1);
          L(f, i);
          f.Op(vrb::Sub);
        },
        [&] {
          If(
              f,
              [&] {
                L(f, j);
                Global(f, vrb::IntElement, 0);
                elementAtNext();
                Global(f, vrb::IntElement, 0).Op(vrb::Gt);
              },
              [&] {
                // The swap goes through local t: t = a[j], then a[j] = a[j + 1], then a[j + 1] =
                // t. Each store pushes its index and element reference before the value.
                Set(f, t, [&] {
                  L(f, j);
                  Global(f, vrb::IntElement, 0);
                });
                L(f, j);
                Global(f, vrb::IntElementRef, 0);
                elementAtNext();
                // The reference to a[j] is already on the stack when a[j + 1] is read, so the read
                // and the store use separate index pushes.
                Global(f, vrb::IntElement, 0).Op(vrb::AssignInt);
                elementAtNext();
                Global(f, vrb::IntElementRef, 0);
                L(f, t);
                f.Op(vrb::AssignInt);
              });
        });
  });
  // Hash c = (c * 31 + a[i]) % 1000003. Since c < 1000003 and each element < 65536, the product
  // and sum stay below 2^31.
  SetK(f, c, 0);
  CountedLoop(f, i, 0, size, [&] {
    Set(f, c, [&] {
      L(f, c);
      K(f, 31);
      f.Op(vrb::Mul);
      L(f, i);
      Global(f, vrb::IntElement, 0).Op(vrb::Add);
      K(f, 1000003);
      f.Op(vrb::Mod);
    });
  });
  Checksum(f, [&] { L(f, c); });
  f.Return();
}

// For i = 1 .. N: if i % 3 == 0 and i % 5 == 0 ... else if i % 3 == 0 ... else if i % 5 == 0 ...
// else ..., counted in locals ("and" evaluates both sides).
void FizzBuzz(VrbScript& s, int32_t n) {
  // Five int locals: the counter i and the four tallies.
  s.Counts(1, 0, 0);
  enum : int16_t { i, both, three, five, other };
  auto& f = s.Function(0, 5);
  auto divides = [&](uint32_t k) {  // i % k == 0
    L(f, i);
    K(f, k);
    f.Op(vrb::Mod);
    K(f, 0);
    f.Op(vrb::Eq);
  };
  // Emits four separate assignments, one per tally, all set to zero before the loop.
  for (int16_t counter : {both, three, five, other}) SetK(f, counter, 0);
  // Passing Le in place of the default Lt makes i run 1 to N inclusive, as the Lua twin's for i =
  // 1, N does.
  CountedLoop(
      f, i, 1, [&] { K(f, static_cast<uint32_t>(n)); },
      [&] {
        IfElse(
            f,
            [&] {
              divides(3);
              divides(5);
              // Both divisibility tests are pushed before BoolAnd, so i % 5 is computed even when
              // i % 3 fails.
              f.Op(vrb::BoolAnd);
            },
            [&] { Increment(f, both); },
            [&] {
              // The else part holds another IfElse, which is how an elseif is written. Each level
              // tests only when every test above it failed.
              IfElse(
                  f, [&] { divides(3); }, [&] { Increment(f, three); },
                  [&] {
                    IfElse(
                        f, [&] { divides(5); }, [&] { Increment(f, five); },
                        [&] {
                          Set(f, other, [&] {
                            L(f, other);
                            L(f, i);
                            f.Op(vrb::Add);
                          });
                        });
                  });
            });
      },
      vrb::Le);
  // Weights the tallies so that swapping two of them changes the checksum.
  Checksum(f, [&] {  // both + three * 3 + five * 5 + other
    L(f, both);
    L(f, three);
    K(f, 3);
    f.Op(vrb::Mul).Op(vrb::Add);
    L(f, five);
    K(f, 5);
    f.Op(vrb::Mul).Op(vrb::Add);
    L(f, other);
    f.Op(vrb::Add);
  });
  f.Return();
}

// N times: s = ""; while len(s) < 100 do s = s .. "ab" end; count = count + len(s), s a local.
void StringBuild(VrbScript& s, int32_t n) {
  // Locals r, count and text, with text, local 2, holding a string.
  s.Counts(1, 0, 0);
  enum : int16_t { r, count, text };
  auto& f = s.Function(0, 3);
  // DeclString marks local text as a string local before any string op touches it.
  f.Op(vrb::DeclString).I16(text);
  SetK(f, count, 0);
  CountedLoop(f, r, 0, static_cast<uint32_t>(n), [&] {
    // Resets text to the empty string each round, so every round builds from length 0.
    Local(f, vrb::StringRef, text).Str("").Op(vrb::AssignString);
    While(
        f,
        [&] {
          Local(f, vrb::StringValue, text).Op(vrb::StrLength);
          K(f, 100);
          f.Op(vrb::Lt);
        },
        [&] {
          // The string reference is pushed before the current value, the literal and Concat, so
          // the assignment consumes the reference and the joined text.
          Local(f, vrb::StringRef, text);
          Local(f, vrb::StringValue, text).Str("ab").Op(vrb::Concat).Op(vrb::AssignString);
        });
    // Starting from length 0 and adding 2 per pass, the while loop stops at exactly 100. The
    // checksum is therefore 100 * N, which is 50000 for N = 500.
    Set(f, count, [&] {
      L(f, count);
      Local(f, vrb::StringValue, text).Op(vrb::StrLength).Op(vrb::Add);
    });
  });
  Checksum(f, [&] { L(f, count); });
  f.Return();
}

// Strings compared with each other: for each r, the smallest of four names of global string
// array 0 (best = cur when cur < best, with its index), and two names put in order by a swap
// through a local when a > b, then compared for equality with the smallest.
void StringCompare(VrbScript& s, int32_t n) {
  // Eleven locals in enum order, five of them declared as strings on the next line. Global string
  // array 0 holds the eight names.
  s.Counts(1, 0, 0, 0, 0, 1);
  enum : int16_t { r, k, bestIndex, swaps, sum, index, best, cur, a, b, t };
  auto& f = s.Function(0, 11);
  // Only best, cur, a, b and t get DeclString. The other six locals are ints.
  for (int16_t local : {best, cur, a, b, t}) f.Op(vrb::DeclString).I16(local);
  Empty(f, vrb::StringArrayRef, 0);
  FillStrings(f, 0, {"mira", "bob", "zed", "alice", "kai", "nora", "eve", "liam"});
  SetK(f, swaps, 0);
  SetK(f, sum, 0);
  auto nameAt = [&](const Emit& index) {  // names[index]
    index();
    Global(f, vrb::StringElement, 0);
  };
  auto assignString = [&](int16_t to, const Emit& value) {
    Local(f, vrb::StringRef, to);
    value();
    f.Op(vrb::AssignString);
  };
  auto stringLocal = [&](int16_t i) { Local(f, vrb::StringValue, i); };
  // r & 7 maps any r to 0 to 7, one index per name, where the Lua twin adds 1 for its 1-based
  // table.
  auto rAnd7 = [&] {
    L(f, r);
    K(f, 7);
    f.Op(vrb::And);
  };
  CountedLoop(f, r, 0, static_cast<uint32_t>(n), [&] {
    Set(f, bestIndex, rAnd7);
    assignString(best, [&] { nameAt([&] { L(f, bestIndex); }); });
    // k runs 1 to 3 (limit 4 with Lt), giving three more candidates at (r + 3k) & 7.
    CountedLoop(f, k, 1, 4, [&] {
      Set(f, index, [&] {  // (r + k * 3) & 7
        L(f, r);
        L(f, k);
        K(f, 3);
        f.Op(vrb::Mul).Op(vrb::Add);
        K(f, 7);
        f.Op(vrb::And);
      });
      assignString(cur, [&] { nameAt([&] { L(f, index); }); });
      If(
          f,
          [&] {
            stringLocal(cur);
            stringLocal(best);
            // StrLt consumes cur then best, so best is replaced only when cur orders before it.
            // For r = 0, reading StrLt as alphabetical order, best starts at "mira", becomes
            // "alice" at k = 1 (index 3), and stays there for "eve" and "bob", so sum gains 3.
            f.Op(vrb::StrLt);
          },
          [&] {
            assignString(best, [&] { stringLocal(cur); });
            Set(f, bestIndex, [&] { L(f, index); });
          });
    });
    Set(f, sum, [&] {
      L(f, sum);
      L(f, bestIndex);
      f.Op(vrb::Add);
    });
    // a and b are the names at r & 7 and (r * 5 + 1) & 7. For r = 0 these are "mira" and "bob".
    assignString(a, [&] { nameAt(rAnd7); });
    assignString(b, [&] {
      nameAt([&] {  // (r * 5 + 1) & 7
        L(f, r);
        K(f, 5);
        f.Op(vrb::Mul);
        K(f, 1);
        f.Op(vrb::Add);
        K(f, 7);
        f.Op(vrb::And);
      });
    });
    // When a orders after b, the pair is swapped through t in three string assignments and the
    // swap counted. Continuing r = 0, a becomes "bob".
    If(
        f,
        [&] {
          stringLocal(a);
          stringLocal(b);
          f.Op(vrb::StrGt);
        },
        [&] {
          assignString(t, [&] { stringLocal(a); });
          assignString(a, [&] { stringLocal(b); });
          assignString(b, [&] { stringLocal(t); });
          Increment(f, swaps);
        });
    // The equality check reads a after any swap, so it compares the smaller of the two names with
    // best.
    If(
        f,
        [&] {
          stringLocal(a);
          stringLocal(best);
          f.Op(vrb::StrEq);
        },
        [&] { Increment(f, sum); });
  });
  // sum + swaps * 7, the same expression the Lua twin returns.
  Checksum(f, [&] {
    L(f, sum);
    L(f, swaps);
    K(f, 7);
    f.Op(vrb::Mul).Op(vrb::Add);
  });
  f.Return();
}

// Three nested counting loops of N each: s = s + (i * j + k) % 7.
void NestedLoops(VrbScript& s, int32_t n) {
  // Locals i, j, k and sum.
  s.Counts(1, 0, 0);
  enum : int16_t { i, j, k, sum };
  auto& f = s.Function(0, 4);
  const auto size = static_cast<uint32_t>(n);
  SetK(f, sum, 0);
  CountedLoop(f, i, 0, size, [&] {
    CountedLoop(f, j, 0, size, [&] {
      CountedLoop(f, k, 0, size, [&] {
        // Each term (i * j + k) % 7 lies in 0 to 6. With N = 50 the body runs 125000 times, so sum
        // stays below 875000.
        Set(f, sum, [&] {
          L(f, sum);
          L(f, i);
          L(f, j);
          f.Op(vrb::Mul);
          L(f, k);
          f.Op(vrb::Add);
          K(f, 7);
          f.Op(vrb::Mod).Op(vrb::Add);
        });
      });
    });
  });
  Checksum(f, [&] { L(f, sum); });
  f.Return();
}

// Insertion sort of N names (three syllables each, picked by the generator) in global string
// array 1: while j >= 0 and names[j] > key do names[j + 1] = names[j]; j = j - 1 end, key a
// string local. The checksum counts the shifts and any pair left out of order.
void StringInsertionSort(VrbScript& s, int32_t n) {
  // Two string arrays: global string array 0 holds the syllables and global string array 1 the
  // generated names.
  s.Counts(1, 0, 0, 0, 0, 2);
  enum : int16_t { i, j, x, shifts, bad, key };
  auto& f = s.Function(0, 6);
  const auto size = static_cast<uint32_t>(n);
  f.Op(vrb::DeclString).I16(key);
  Empty(f, vrb::StringArrayRef, 0);
  Empty(f, vrb::StringArrayRef, 1);
  FillStrings(f, 0, {"ka", "ri", "to", "mo", "ne", "su", "ya", "ho"});
  // Pushes the syllable at (x / divisor) & 7. Since x < 65536, x / 8192 is already at most 7,
  // while the & 7 keeps the two smaller divisors in range.
  auto syllable = [&](uint32_t divisor) {  // syllables[(x / divisor) & 7]
    L(f, x);
    K(f, divisor);
    f.Op(vrb::Div);
    K(f, 7);
    f.Op(vrb::And);
    Global(f, vrb::StringElement, 0);
  };
  // Pushes only the index local + plus, not an element. The element form after each use does the
  // read or store. Any nonzero plus adds or subtracts exactly 1.
  auto name = [&](int16_t local, int32_t plus) {  // names[local + plus], plus -1, 0 or 1
    L(f, local);
    if (plus != 0) {
      K(f, 1);
      f.Op(plus > 0 ? vrb::Add : vrb::Sub);
    }
  };
  SetK(f, x, 4321);
  // Each name is three syllables taken from bits of the same generator value, joined by two
  // Concats before the single assignment to element i.
  CountedLoop(f, i, 0, size, [&] {
    NextRandom(f, x);
    L(f, i);
    Global(f, vrb::StringElementRef, 1);
    syllable(128);
    syllable(1024);
    f.Op(vrb::Concat);
    syllable(8192);
    f.Op(vrb::Concat).Op(vrb::AssignString);
  });
  SetK(f, shifts, 0);
  // i runs 1 to N - 1. The prefix 0 to i - 1 is already sorted when element i is taken as the key.
  CountedLoop(f, i, 1, size, [&] {
    Local(f, vrb::StringRef, key);
    L(f, i);
    Global(f, vrb::StringElement, 1).Op(vrb::AssignString);
    Set(f, j, [&] { name(i, -1); });
    While(
        f,
        [&] {
          // The condition pushes j >= 0, then element j compared with key by StrGt, and combines
          // the two with BoolAnd.
          L(f, j);
          K(f, 0);
          f.Op(vrb::Ge);
          L(f, j);
          Global(f, vrb::StringElement, 1);
          Local(f, vrb::StringValue, key).Op(vrb::StrGt).Op(vrb::BoolAnd);
        },
        [&] {
          // Shifts element j up to j + 1, then steps j down and counts the shift.
          name(j, 1);
          Global(f, vrb::StringElementRef, 1);
          L(f, j);
          Global(f, vrb::StringElement, 1).Op(vrb::AssignString);
          Decrement(f, j);
          Increment(f, shifts);
        });
    // After the loop, j is one below the key's place, so the key is stored at j + 1.
    name(j, 1);
    Global(f, vrb::StringElementRef, 1);
    Local(f, vrb::StringValue, key).Op(vrb::AssignString);
  });
  SetK(f, bad, 0);
  // Counts neighbouring pairs still out of order. After a correct sort, bad is 0 and the checksum
  // is the shift count.
  CountedLoop(f, i, 1, size, [&] {
    If(
        f,
        [&] {
          name(i, -1);
          Global(f, vrb::StringElement, 1);
          L(f, i);
          Global(f, vrb::StringElement, 1).Op(vrb::StrGt);
        },
        [&] { Increment(f, bad); });
  });
  Checksum(f, [&] {
    L(f, shifts);
    L(f, bad);
    K(f, 100000);
    f.Op(vrb::Mul).Op(vrb::Add);
  });
  f.Return();
}

// N generations of the game of life on a 24 x 24 grid in global int array 0 (the next
// generation in array 1, copied back), cells at computed indexes y * W + x; the border stays.
void GridLife(VrbScript& s, int32_t n) {
  // The grid is global int array 0 and the next generation global int array 1. Cell (x, y) lives
  // at index y * 24 + x, and the board has 576 cells.
  constexpr uint32_t W = 24;
  constexpr uint32_t H = 24;
  s.Counts(1, 0, 0, 2);
  enum : int16_t { x, y, g, neighbours, i, seed, live, c };
  auto& f = s.Function(0, 8);
  Empty(f, vrb::IntArrayRef, 0);
  Empty(f, vrb::IntArrayRef, 1);
  // Only the sign of dy and dx matters: a nonzero offset emits a push of 1 with Add or Sub, so an
  // offset of 2 would act as 1. For dy = -1, dx = 1 this emits (y - 1) * 24 + x + 1.
  auto cellIndex = [&](int dy, int dx) {  // (y + dy) * W + x + dx
    L(f, y);
    if (dy != 0) {
      K(f, 1);
      f.Op(dy > 0 ? vrb::Add : vrb::Sub);
    }
    K(f, W);
    f.Op(vrb::Mul);
    L(f, x);
    f.Op(vrb::Add);
    if (dx != 0) {
      K(f, 1);
      f.Op(dx > 0 ? vrb::Add : vrb::Sub);
    }
  };
  // Pushes the computed index, then reads that element of the given array.
  auto cell = [&](int16_t array, int dy, int dx) {
    cellIndex(dy, dx);
    Global(f, vrb::IntElement, array);
  };
  // y and x each run 1 to 22, so border cells are never rewritten and keep their seeded values.
  auto interior = [&](const Emit& body) { CountedLoop(f, y, 1, H - 1, [&] { CountedLoop(f, x, 1, W - 1, body); }); };
  SetK(f, seed, 777);
  // Seeds all 576 cells with (seed / 4096) % 2, so each cell starts 0 or 1.
  CountedLoop(f, i, 0, W * H, [&] {
    NextRandom(f, seed);
    L(f, i);
    Global(f, vrb::IntElementRef, 0);
    L(f, seed);
    K(f, 4096);
    f.Op(vrb::Div);
    K(f, 2);
    f.Op(vrb::Mod).Op(vrb::AssignInt);
  });
  CountedLoop(f, g, 0, static_cast<uint32_t>(n), [&] {
    interior([&] {
      // Reads the eight neighbours and joins them with seven Adds. The first read has no Add
      // because nothing is under it yet.
      Set(f, neighbours, [&] {
        bool first = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (dy == 0 && dx == 0) continue;
            cell(0, dy, dx);
            if (!first) f.Op(vrb::Add);
            first = false;
          }
        }
      });
      auto setNext = [&](uint32_t v) {
        cellIndex(0, 0);
        Global(f, vrb::IntElementRef, 1);
        K(f, v);
        f.Op(vrb::AssignInt);
      };
      // All three comparisons are pushed before BoolAnd and BoolOr combine them: neighbours == 3,
      // or a live cell with exactly 2 neighbours.
      IfElse(
          f,
          [&] {  // neighbours == 3 or grid[y * W + x] == 1 and neighbours == 2
            L(f, neighbours);
            K(f, 3);
            f.Op(vrb::Eq);
            cell(0, 0, 0);
            K(f, 1);
            f.Op(vrb::Eq);
            L(f, neighbours);
            K(f, 2);
            f.Op(vrb::Eq).Op(vrb::BoolAnd).Op(vrb::BoolOr);
          },
          [&] { setNext(1); }, [&] { setNext(0); });
    });
    // Copies the interior back only after the whole generation is computed, so every cell is
    // judged on the previous generation alone.
    interior([&] {
      cellIndex(0, 0);
      Global(f, vrb::IntElementRef, 0);
      cell(1, 0, 0);
      f.Op(vrb::AssignInt);
    });
  });
  SetK(f, live, 0);
  SetK(f, c, 0);
  // Over all cells, including the border, counts live cells and hashes their indexes with c = (c *
  // 7 + i) % 1000003.
  CountedLoop(f, i, 0, W * H, [&] {
    If(
        f,
        [&] {
          L(f, i);
          Global(f, vrb::IntElement, 0);
          K(f, 1);
          f.Op(vrb::Eq);
        },
        [&] {
          Increment(f, live);
          Set(f, c, [&] {
            L(f, c);
            K(f, 7);
            f.Op(vrb::Mul);
            L(f, i);
            f.Op(vrb::Add);
            K(f, 1000003);
            f.Op(vrb::Mod);
          });
        });
  });
  // live <= 576, so live * 1000000 + c stays below 2^31.
  Checksum(f, [&] {
    L(f, live);
    K(f, 1000000);
    f.Op(vrb::Mul);
    L(f, c);
    f.Op(vrb::Add);
  });
  f.Return();
}

// A function of three parameters called from a loop, its result used in a condition and in a
// sum: cost(a, b, w) = (a - b) * w when a > b, otherwise b - a + w.
void CallInCondition(VrbScript& s, int32_t n) {
  // Locals i, hits and total. The cost function created below is GlobalFn(1).
  s.Counts(1, 0, 0);
  enum : int16_t { i, hits, total };
  auto& f = s.Function(0, 3);
  auto modulo = [&](uint32_t k) {  // i % k
    L(f, i);
    K(f, k);
    f.Op(vrb::Mod);
  };
  SetK(f, hits, 0);
  SetK(f, total, 0);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    If(
        f,
        [&] {  // cost(i % 17, i % 13, 3) < 12
          // Arguments are pushed left to right as a, b, w. For i = 20 this is cost(3, 7, 3) = 7 -
          // 3 + 3 = 7, which is below 12 and counts as a hit.
          modulo(17);
          modulo(13);
          K(f, 3);
          f.Call(GlobalFn(1));
          K(f, 12);
          f.Op(vrb::Lt);
        },
        [&] { Increment(f, hits); });
    // The call's result is added to total, already on the stack. For i = 20, cost(6, 3, 0) = (6 -
    // 3) * 0 = 0.
    Set(f, total, [&] {  // total + cost(i % 7, 3, i % 5)
      L(f, total);
      modulo(7);
      K(f, 3);
      modulo(5);
      f.Call(GlobalFn(1)).Op(vrb::Add);
    });
  });
  Checksum(f, [&] {
    L(f, hits);
    K(f, 1000);
    f.Op(vrb::Mul);
    L(f, total);
    f.Op(vrb::Add);
  });
  f.Return();
  // Parameter indexes for cost. They reuse 0 to 2 because each function has its own locals.
  enum : int16_t { a, b, w };
  auto& cost = s.Function(3, 0, true);
  // The a > b branch returns from inside the If, so the code after it is the otherwise case b - a
  // + w.
  If(
      cost,
      [&] {
        L(cost, a);
        L(cost, b);
        cost.Op(vrb::Gt);
      },
      [&] {
        L(cost, a);
        L(cost, b);
        cost.Op(vrb::Sub);
        L(cost, w);
        cost.Op(vrb::Mul).Return();
      });
  L(cost, b);
  L(cost, a);
  cost.Op(vrb::Sub);
  L(cost, w);
  cost.Op(vrb::Add).Return();
}

// Fields joined with a separator: a = first[i & 7]; b = last[(i * 3) & 7]; line = a .. "," .. b;
// line compared with a literal and its length summed.
void StringJoin(VrbScript& s, int32_t n) {
  // Two string arrays: global string array 0 holds the first names and global string array 1 the
  // last names.
  s.Counts(1, 0, 0, 0, 0, 2);
  enum : int16_t { i, hits, total, a, b, line };
  auto& f = s.Function(0, 6);
  for (int16_t local : {a, b, line}) f.Op(vrb::DeclString).I16(local);
  Empty(f, vrb::StringArrayRef, 0);
  Empty(f, vrb::StringArrayRef, 1);
  FillStrings(f, 0, {"ann", "bo", "cyd", "dee", "ella", "finn", "gus", "hal"});
  FillStrings(f, 1, {"lee", "moss", "north", "oak", "park", "quinn", "reed", "stone"});
  SetK(f, hits, 0);
  SetK(f, total, 0);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    // a = first[i & 7]. The string reference is pushed before the index and element read.
    Local(f, vrb::StringRef, a);
    L(f, i);
    K(f, 7);
    f.Op(vrb::And);
    Global(f, vrb::StringElement, 0).Op(vrb::AssignString);
    // Multiplying by 3, which is odd, permutes the residues mod 8, so over any eight consecutive i
    // the b index visits all eight last names.
    Local(f, vrb::StringRef, b);
    L(f, i);
    K(f, 3);
    f.Op(vrb::Mul);
    K(f, 7);
    f.Op(vrb::And);
    Global(f, vrb::StringElement, 1).Op(vrb::AssignString);
    // Two Concats build a .. "," .. b before the one assignment to line.
    Local(f, vrb::StringRef, line);
    Local(f, vrb::StringValue, a).Str(",").Op(vrb::Concat);
    Local(f, vrb::StringValue, b).Op(vrb::Concat).Op(vrb::AssignString);
    // Both indexes are 0 exactly when i % 8 == 0, so hits is N / 8, which is 1000 for N = 8000.
    If(
        f, [&] { Local(f, vrb::StringValue, line).Str("ann,lee").Op(vrb::StrEq); }, [&] { Increment(f, hits); });
    Set(f, total, [&] {
      L(f, total);
      Local(f, vrb::StringValue, line).Op(vrb::StrLength).Op(vrb::Add);
    });
  });
  // Per eight consecutive i, the line lengths sum to 25 + 8 + 33 = 66. For N = 8000, total is
  // 66000 and the checksum is 66000 + 1000 * 100000 = 100066000.
  Checksum(f, [&] {
    L(f, total);
    L(f, hits);
    K(f, 100000);
    f.Op(vrb::Mul).Op(vrb::Add);
  });
  f.Return();
}

// Calls of every shape. Each program below runs its calls from a loop or a recursion and sums
// their results into a checksum; `Apply(f, k, op)` is "value op k" on the value already pushed.
void Apply(VrbFunction& f, uint32_t k, uint8_t op) {
  // The value must already be on the stack. The constant goes on top, so Sub, Div and Mod take it
  // as the right operand.
  K(f, k);
  f.Op(op);
}
// total = (total + value) % 1000003
void AddModulo(VrbFunction& f, int16_t total, const Emit& value) {
  // Keeps total below 1000003 after every addition, so repeated sums cannot grow without bound.
  Set(f, total, [&] {
    L(f, total);
    value();
    f.Op(vrb::Add);
    Apply(f, 1000003, vrb::Mod);
  });
}

// A value returned straight from a call: walk(a, b) is b when a is 0, otherwise
// walk(a - 1, (b * 3 + a) % 1009); run at depths 10 to 59.
void ReturnedCall(VrbScript& s, int32_t n) {
  // Locals i and total. walk is GlobalFn(1).
  s.Counts(1, 0, 0);
  enum : int16_t { i, total };
  auto& f = s.Function(0, 2);
  SetK(f, total, 0);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    AddModulo(f, total, [&] {
      // Arguments a = i % 50 + 10 and b = i, so a is 10 to 59 and a call chain has a + 1
      // activations.
      L(f, i);
      Apply(f, 50, vrb::Mod);
      Apply(f, 10, vrb::Add);
      L(f, i);
      f.Call(GlobalFn(1));
    });
  });
  Checksum(f, [&] { L(f, total); });
  f.Return();
  enum : int16_t { a, b };
  auto& walk = s.Function(2, 0, true);
  // Base case: when a is 0, b is returned as it is.
  If(
      walk,
      [&] {
        L(walk, a);
        Apply(walk, 0, vrb::Eq);
      },
      [&] { L(walk, b).Return(); });
  // Pushes a - 1 and (b * 3 + a) % 1009 as the two arguments. After the first step b is below
  // 1009.
  L(walk, a);
  Apply(walk, 1, vrb::Sub);
  L(walk, b);
  Apply(walk, 3, vrb::Mul);
  L(walk, a).Op(vrb::Add);
  Apply(walk, 1009, vrb::Mod);
  // The callee's result is returned at once, with nothing done to it after the call.
  walk.Call(GlobalFn(1)).Return();
}

// Calls as the arguments of a call, recursively: tak(x, y, z) is
// tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) while y < x, otherwise z.
void Tak(VrbScript& s, int32_t n) {
  // Only the entry and tak. With N = 18 the checksum is tak(18, 12, 6).
  s.Counts(1, 0, 0);
  auto& main = s.Function(0, 0);
  Checksum(main, [&] {
    K(main, static_cast<uint32_t>(n));
    K(main, 12);
    K(main, 6);
    main.Call(GlobalFn(1));
  });
  main.Return();
  enum : int16_t { x, y, z };
  auto& tak = s.Function(3, 0, true);
  // The condition pushes y then x, so Lt tests y < x.
  If(
      tak,
      [&] {
        L(tak, y);
        L(tak, x).Op(vrb::Lt);
      },
      [&] {
        // Each row names the rotated parameter order (p, q, r) for one inner call: tak(x - 1, y,
        // z), tak(y - 1, z, x) and tak(z - 1, x, y).
        const std::array<std::array<int16_t, 3>, 3> inner = {{{x, y, z}, {y, z, x}, {z, x, y}}};
        for (const auto& [p, q, r] : inner) {
          L(tak, p);
          Apply(tak, 1, vrb::Sub);
          L(tak, q);
          // Each inner call leaves its result on the stack, so after the loop the three results
          // sit in order as the outer call's x, y, z.
          L(tak, r).Call(GlobalFn(1));
        }
        // The outer call consumes the three inner results, and its own result is returned.
        tak.Call(GlobalFn(1)).Return();
      });
  L(tak, z).Return();
}

// Calls as the arguments of a call, from a loop: mix(square(i % 1000), half(i)).
void NestedCalls(VrbScript& s, int32_t n) {
  // Three callees follow, created in the order square, half, mix, which are GlobalFn(1), (2) and
  // (3).
  s.Counts(1, 0, 0);
  enum : int16_t { i, total };
  auto& f = s.Function(0, 2);
  SetK(f, total, 0);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    AddModulo(f, total, [&] {
      // square's result stays on the stack while half(i) is called, then mix consumes both as a
      // and b.
      L(f, i);
      Apply(f, 1000, vrb::Mod);
      f.Call(GlobalFn(1));
      L(f, i).Call(GlobalFn(2)).Call(GlobalFn(3));
    });
  });
  Checksum(f, [&] { L(f, total); });
  f.Return();
  // x < 1000 at every call, so x * x stays below 1000000.
  auto& square = s.Function(1, 0, true);  // x * x % 1000
  L(square, 0);
  L(square, 0).Op(vrb::Mul);
  Apply(square, 1000, vrb::Mod);
  square.Return();
  // The result is the integer quotient, matching the Lua twin's x // 2.
  auto& half = s.Function(1, 0, true);  // x / 2
  L(half, 0);
  Apply(half, 2, vrb::Div);
  half.Return();
  // b is half(i), up to 9999 for N = 20000, and the result is below 10007.
  auto& mix = s.Function(2, 0, true);  // (a * 7 + b) % 10007
  L(mix, 0);
  Apply(mix, 7, vrb::Mul);
  L(mix, 1).Op(vrb::Add);
  Apply(mix, 10007, vrb::Mod);
  mix.Return();
}

// Mutual recursion: down(n) = up(n - 1) + n % 3 and up(n) = down(n - 1) * 2 % 1009 down to
// n <= 0 (down 0, up 1), from depths 20 to 59.
void MutualRecursion(VrbScript& s, int32_t n) {
  // down and up are created by the two side calls below, in that order, so down is GlobalFn(1) and
  // up GlobalFn(2).
  s.Counts(1, 0, 0);
  enum : int16_t { i, total };
  auto& f = s.Function(0, 2);
  SetK(f, total, 0);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    AddModulo(f, total, [&] {
      L(f, i);
      Apply(f, 40, vrb::Mod);
      Apply(f, 20, vrb::Add);
      f.Call(GlobalFn(1));
    });
  });
  Checksum(f, [&] { L(f, total); });
  f.Return();
  // Each of the two: if n <= 0 then return `last` end; return other(n - 1) then `after`.
  auto side = [&](uint32_t last, uint32_t other, const std::function<void(VrbFunction&)>& after) {
    // Creates one function with one parameter. Its index follows from how many functions were
    // created before it.
    auto& g = s.Function(1, 0, true);
    If(
        g,
        [&] {
          L(g, 0);
          Apply(g, 0, vrb::Le);
        },
        [&] {
          K(g, last);
          g.Return();
        });
    L(g, 0);
    Apply(g, 1, vrb::Sub);
    // The other function's result is left on the stack for after to combine.
    g.Call(GlobalFn(other));
    after(g);
    g.Return();
  };
  // down: the result of up(n - 1) plus n % 3. For example down(1) = up(0) + 1 = 2.
  side(0, 2, [&](VrbFunction& down) {
    L(down, 0);
    Apply(down, 3, vrb::Mod);
    down.Op(vrb::Add);
  });
  // up: doubles down(n - 1)'s result, reduced mod 1009. For example up(2) = down(1) * 2 % 1009 =
  // 4.
  side(1, 1, [&](VrbFunction& up) {
    Apply(up, 2, vrb::Mul);
    Apply(up, 1009, vrb::Mod);
  });
}

// Deep recursion, thousands of calls deep: depth(n) = depth(n - 1) + n % 7, depth(0) = 0, for
// n = N + 1 to N + 4.
void DeepRecursion(VrbScript& s, int32_t n) {
  // Locals r and total. depth is GlobalFn(1).
  s.Counts(1, 0, 0);
  enum : int16_t { r, total };
  auto& f = s.Function(0, 2);
  SetK(f, total, 0);
  // r runs 1 to 4 (limit 5 with Lt), so depth is called with N + 1 to N + 4. With N = 5000 the
  // deepest chain has 5005 activations.
  CountedLoop(f, r, 1, 5, [&] {
    Set(f, total, [&] {
      L(f, total);
      K(f, static_cast<uint32_t>(n));
      // N and r are added to form the single argument, and the call's result is added to total.
      L(f, r).Op(vrb::Add).Call(GlobalFn(1)).Op(vrb::Add);
    });
  });
  Checksum(f, [&] { L(f, total); });
  f.Return();
  auto& depth = s.Function(1, 0, true);
  // The base case tests for exactly 0. Every argument here is positive and falls by 1 each call,
  // so 0 is always reached.
  If(
      depth,
      [&] {
        L(depth, 0);
        Apply(depth, 0, vrb::Eq);
      },
      [&] {
        K(depth, 0);
        depth.Return();
      });
  L(depth, 0);
  Apply(depth, 1, vrb::Sub);
  depth.Call(GlobalFn(1));
  L(depth, 0);
  Apply(depth, 7, vrb::Mod);
  depth.Op(vrb::Add).Return();
}

// Calls of four and three parameters, each computed by an expression:
// blend(i * 3 + 1, i % 7 + 2, (i + 5) * (i % 3), total % 100) and pick(i % 11, i % 5 * 2, i / 3 % 17).
void ExpressionArguments(VrbScript& s, int32_t n) {
  // Locals i and total. blend is GlobalFn(1) and pick GlobalFn(2).
  s.Counts(1, 0, 0);
  enum : int16_t { i, total };
  auto& f = s.Function(0, 2);
  SetK(f, total, 0);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    AddModulo(f, total, [&] {
      // The four arguments are computed left to right. For i = 1 they are 4, 3, (1 + 5) * 1 = 6
      // and total % 100.
      L(f, i);
      Apply(f, 3, vrb::Mul);
      Apply(f, 1, vrb::Add);
      L(f, i);
      Apply(f, 7, vrb::Mod);
      Apply(f, 2, vrb::Add);
      L(f, i);
      Apply(f, 5, vrb::Add);
      L(f, i);
      Apply(f, 3, vrb::Mod);
      f.Op(vrb::Mul);
      // d reads total before this iteration's update. For i = 1, with total 3 from i = 0, blend
      // gives 12 + 18 + 3 = 33 and total becomes 36.
      L(f, total);
      Apply(f, 100, vrb::Mod);
      f.Call(GlobalFn(1));
    });
    // pick's result is added without a modulo. For i = 1, pick(1, 2, 0) = 2 - 1 + 0 = 1, so total
    // ends the iteration at 37.
    Set(f, total, [&] {
      L(f, total);
      L(f, i);
      Apply(f, 11, vrb::Mod);
      L(f, i);
      Apply(f, 5, vrb::Mod);
      Apply(f, 2, vrb::Mul);
      L(f, i);
      Apply(f, 3, vrb::Div);
      Apply(f, 17, vrb::Mod);
      f.Call(GlobalFn(2)).Op(vrb::Add);
    });
  });
  Checksum(f, [&] { L(f, total); });
  f.Return();
  // Parameter indexes shared by blend and pick, each of which indexes its own locals.
  enum : int16_t { a, b, c, d };
  auto& blend = s.Function(4, 0, true);  // (a * 3 + b * c + d) % 10007
  L(blend, a);
  Apply(blend, 3, vrb::Mul);
  L(blend, b);
  L(blend, c).Op(vrb::Mul).Op(vrb::Add);
  L(blend, d).Op(vrb::Add);
  Apply(blend, 10007, vrb::Mod);
  blend.Return();
  auto& pick = s.Function(3, 0, true);  // a - b + c when a > b, otherwise b - a + c * 2
  // The a > b branch returns inside the If. Otherwise the code below returns b - a + c * 2.
  If(
      pick,
      [&] {
        L(pick, a);
        L(pick, b).Op(vrb::Gt);
      },
      [&] {
        L(pick, a);
        L(pick, b).Op(vrb::Sub);
        L(pick, c).Op(vrb::Add).Return();
      });
  L(pick, b);
  L(pick, a).Op(vrb::Sub);
  L(pick, c);
  Apply(pick, 2, vrb::Mul);
  pick.Op(vrb::Add).Return();
}

// A recursion carrying a text: tagged(n, t) is the length of t when n is 0, otherwise
// tagged(n - 1, t) + n % 3; t is one of global string array 0's names.
void TextRecursion(VrbScript& s, int32_t n) {
  // One string array, global string array 0, holds the names. tagged is GlobalFn(1).
  s.Counts(1, 0, 0, 0, 0, 1);
  enum : int16_t { i, total };
  auto& f = s.Function(0, 2);
  Empty(f, vrb::StringArrayRef, 0);
  FillStrings(f, 0, {"ann", "bo", "cyd", "dee", "ella", "finn", "gus", "hal"});
  SetK(f, total, 0);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    Set(f, total, [&] {
      L(f, total);
      L(f, i);
      Apply(f, 20, vrb::Mod);
      Apply(f, 5, vrb::Add);
      // The second argument is the name at i & 7, pushed as a string value after the depth i % 20
      // + 5.
      L(f, i);
      Apply(f, 7, vrb::And);
      Global(f, vrb::StringElement, 0).Call(GlobalFn(1)).Op(vrb::Add);
    });
  });
  Checksum(f, [&] { L(f, total); });
  f.Return();
  enum : int16_t { depth, text };
  auto& tagged = s.Function(2, 0, true);
  // At depth 0 the text's length is the result. For example tagged(1, "bo") = tagged(0, "bo") + 1
  // % 3 = 2 + 1 = 3.
  If(
      tagged,
      [&] {
        L(tagged, depth);
        Apply(tagged, 0, vrb::Eq);
      },
      [&] { Local(tagged, vrb::StringValue, text).Op(vrb::StrLength).Return(); });
  L(tagged, depth);
  Apply(tagged, 1, vrb::Sub);
  // The same text is passed down with every call, so each chain ends on the length of the name it
  // started with.
  Local(tagged, vrb::StringValue, text).Call(GlobalFn(1));
  L(tagged, depth);
  Apply(tagged, 3, vrb::Mod);
  tagged.Op(vrb::Add).Return();
}

// A recursion carrying an array: sum(a, lo, hi) adds up a local int array's elements lo to hi - 1
// by halves, the array passed down to every call.
void ArrayRecursion(VrbScript& s, int32_t n) {
  // The int array is local 4 of the entry function, not a global, so Counts declares no arrays.
  s.Counts(1, 0, 0);
  enum : int16_t { i, x, total, r, array };
  auto& f = s.Function(0, 5);
  // DeclIntArray marks local array as an int array before it is filled.
  f.Op(vrb::DeclIntArray).I16(array);
  SetK(f, x, 12345);
  CountedLoop(f, i, 0, static_cast<uint32_t>(n), [&] {
    NextRandom(f, x);
    L(f, i);
    // Fills elements 0 to N - 1 with generated values reduced to 0 to 99.
    Local(f, vrb::IntElementRef, array);
    L(f, x);
    Apply(f, 100, vrb::Mod);
    f.Op(vrb::AssignInt);
  });
  SetK(f, total, 0);
  CountedLoop(f, r, 1, 21, [&] {
    Set(f, total, [&] {
      L(f, total);
      // The whole local array is pushed as the first argument, then lo = 0 and hi = N - r.
      Local(f, vrb::IntValue, array);
      K(f, 0);
      K(f, static_cast<uint32_t>(n));
      L(f, r).Op(vrb::Sub).Call(GlobalFn(1)).Op(vrb::Add);
    });
  });
  Checksum(f, [&] { L(f, total); });
  f.Return();
  enum : int16_t { a, lo, hi, mid };
  // Three parameters and one more local, so mid is local 3, after a, lo and hi.
  auto& sum = s.Function(3, 1, true);
  // A range with hi - lo >= 2 splits so that lo < mid < hi, giving every half at least one
  // element. The base case is therefore always reached with exactly one element, a[lo].
  If(
      sum,
      [&] {
        L(sum, hi);
        L(sum, lo).Op(vrb::Sub);
        Apply(sum, 2, vrb::Lt);
      },
      [&] {
        L(sum, lo);
        Local(sum, vrb::IntElement, a).Return();
      });
  // mid is the integer midpoint. For lo = 0 and hi = 5, mid is 2, splitting into [0, 2) and [2,
  // 5).
  Set(sum, mid, [&] {
    L(sum, lo);
    L(sum, hi).Op(vrb::Add);
    Apply(sum, 2, vrb::Div);
  });
  const std::array<std::array<int16_t, 2>, 2> halves = {{{lo, mid}, {mid, hi}}};
  // Each recursive call gets the same array and one half's bounds. Both results stay on the stack
  // for the Add below.
  for (const auto& [from, to] : halves) {
    Local(sum, vrb::IntValue, a);
    L(sum, from);
    L(sum, to).Call(GlobalFn(1));
  }
  sum.Op(vrb::Add).Return();
}

}  // namespace

const std::vector<Program>& Programs() {
  // A function-local static, built on the first call and shared afterwards. Each entry pairs a
  // name, the N handed to the builder, the builder, and a Lua source computing the same result
  // with 1-based tables where the script uses 0-based indexes.
  static const std::vector<Program> programs = {
      {"recursion_fib", 22, &Recursion,
       "local function fib(n)\n"
       "  if n < 2 then return n end\n"
       "  return fib(n - 1) + fib(n - 2)\n"
       "end\n"
       "local function run() return fib(N) end\n"},
      {"sieve", 16000, &Sieve,
       "local function run()\n"
       "  local composite = {}\n"
       "  for i = 2, N - 1 do composite[i] = false end\n"
       "  local count = 0\n"
       "  for i = 2, N - 1 do\n"
       "    if not composite[i] then\n"
       "      count = count + 1\n"
       "      for j = i + i, N - 1, i do composite[j] = true end\n"
       "    end\n"
       "  end\n"
       "  return count\n"
       "end\n"},
      {"bubble_sort", 300, &BubbleSort,
       "local function run()\n"
       "  local a = {}\n"
       "  local x = 12345\n"
       "  for i = 1, N do\n"
       "    x = (x * 1103 + 12345) % 65536\n"
       "    a[i] = x\n"
       "  end\n"
       "  for i = 1, N - 1 do\n"
       "    for j = 1, N - i do\n"
       "      if a[j] > a[j + 1] then a[j], a[j + 1] = a[j + 1], a[j] end\n"
       "    end\n"
       "  end\n"
       "  local c = 0\n"
       "  for i = 1, N do c = (c * 31 + a[i]) % 1000003 end\n"
       "  return c\n"
       "end\n"},
      {"fizzbuzz_counts", 40000, &FizzBuzz,
       "local function run()\n"
       "  local both, three, five, other = 0, 0, 0, 0\n"
       "  for i = 1, N do\n"
       "    if i % 3 == 0 and i % 5 == 0 then both = both + 1\n"
       "    elseif i % 3 == 0 then three = three + 1\n"
       "    elseif i % 5 == 0 then five = five + 1\n"
       "    else other = other + i end\n"
       "  end\n"
       "  return both + three * 3 + five * 5 + other\n"
       "end\n"},
      {"string_build_length", 500, &StringBuild,
       "local function run()\n"
       "  local count = 0\n"
       "  for r = 1, N do\n"
       "    local s = ''\n"
       "    while #s < 100 do s = s .. 'ab' end\n"
       "    count = count + #s\n"
       "  end\n"
       "  return count\n"
       "end\n"},
      {"string_compare_pick", 5000, &StringCompare,
       "local function run()\n"
       "  local names = {'mira', 'bob', 'zed', 'alice', 'kai', 'nora', 'eve', 'liam'}\n"
       "  local swaps, sum = 0, 0\n"
       "  for r = 0, N - 1 do\n"
       "    local bestIndex = r & 7\n"
       "    local best = names[bestIndex + 1]\n"
       "    for k = 1, 3 do\n"
       "      local index = (r + k * 3) & 7\n"
       "      local cur = names[index + 1]\n"
       "      if cur < best then best = cur; bestIndex = index end\n"
       "    end\n"
       "    sum = sum + bestIndex\n"
       "    local a, b = names[(r & 7) + 1], names[((r * 5 + 1) & 7) + 1]\n"
       "    if a > b then a, b = b, a; swaps = swaps + 1 end\n"
       "    if a == best then sum = sum + 1 end\n"
       "  end\n"
       "  return sum + swaps * 7\n"
       "end\n"},
      {"nested_loops", 50, &NestedLoops,
       "local function run()\n"
       "  local s = 0\n"
       "  for i = 0, N - 1 do\n"
       "    for j = 0, N - 1 do\n"
       "      for k = 0, N - 1 do s = s + (i * j + k) % 7 end\n"
       "    end\n"
       "  end\n"
       "  return s\n"
       "end\n"},
      {"string_insertion_sort", 250, &StringInsertionSort,
       "local function run()\n"
       "  local syllables = {'ka', 'ri', 'to', 'mo', 'ne', 'su', 'ya', 'ho'}\n"
       "  local names = {}\n"
       "  local x = 4321\n"
       "  for i = 1, N do\n"
       "    x = (x * 1103 + 12345) % 65536\n"
       "    names[i] = syllables[(x // 128 & 7) + 1] .. syllables[(x // 1024 & 7) + 1] .. syllables[(x // 8192 & 7) "
       "+ 1]\n"
       "  end\n"
       "  local shifts = 0\n"
       "  for i = 2, N do\n"
       "    local key = names[i]\n"
       "    local j = i - 1\n"
       "    while j >= 1 and names[j] > key do\n"
       "      names[j + 1] = names[j]\n"
       "      j = j - 1\n"
       "      shifts = shifts + 1\n"
       "    end\n"
       "    names[j + 1] = key\n"
       "  end\n"
       "  local bad = 0\n"
       "  for i = 2, N do if names[i - 1] > names[i] then bad = bad + 1 end end\n"
       "  return shifts + bad * 100000\n"
       "end\n"},
      {"grid_life", 8, &GridLife,
       "local W, H = 24, 24\n"
       "local function run()\n"
       "  local grid, nxt = {}, {}\n"
       "  local seed = 777\n"
       "  for i = 0, W * H - 1 do\n"
       "    seed = (seed * 1103 + 12345) % 65536\n"
       "    grid[i] = seed // 4096 % 2\n"
       "  end\n"
       "  for g = 1, N do\n"
       "    for y = 1, H - 2 do\n"
       "      for x = 1, W - 2 do\n"
       "        local n = grid[(y - 1) * W + x - 1] + grid[(y - 1) * W + x] + grid[(y - 1) * W + x + 1]\n"
       "          + grid[y * W + x - 1] + grid[y * W + x + 1]\n"
       "          + grid[(y + 1) * W + x - 1] + grid[(y + 1) * W + x] + grid[(y + 1) * W + x + 1]\n"
       "        if n == 3 or (grid[y * W + x] == 1 and n == 2) then nxt[y * W + x] = 1 else nxt[y * W + x] = 0 end\n"
       "      end\n"
       "    end\n"
       "    for y = 1, H - 2 do\n"
       "      for x = 1, W - 2 do grid[y * W + x] = nxt[y * W + x] end\n"
       "    end\n"
       "  end\n"
       "  local live, c = 0, 0\n"
       "  for i = 0, W * H - 1 do\n"
       "    if grid[i] == 1 then live = live + 1; c = (c * 7 + i) % 1000003 end\n"
       "  end\n"
       "  return live * 1000000 + c\n"
       "end\n"},
      {"call_in_condition", 20000, &CallInCondition,
       "local function cost(a, b, w)\n"
       "  if a > b then return (a - b) * w end\n"
       "  return b - a + w\n"
       "end\n"
       "local function run()\n"
       "  local hits, total = 0, 0\n"
       "  for i = 0, N - 1 do\n"
       "    if cost(i % 17, i % 13, 3) < 12 then hits = hits + 1 end\n"
       "    total = total + cost(i % 7, 3, i % 5)\n"
       "  end\n"
       "  return hits * 1000 + total\n"
       "end\n"},
      {"string_join_fields", 8000, &StringJoin,
       "local function run()\n"
       "  local first = {'ann', 'bo', 'cyd', 'dee', 'ella', 'finn', 'gus', 'hal'}\n"
       "  local last = {'lee', 'moss', 'north', 'oak', 'park', 'quinn', 'reed', 'stone'}\n"
       "  local hits, total = 0, 0\n"
       "  for i = 0, N - 1 do\n"
       "    local a = first[(i & 7) + 1]\n"
       "    local b = last[((i * 3) & 7) + 1]\n"
       "    local line = a .. ',' .. b\n"
       "    if line == 'ann,lee' then hits = hits + 1 end\n"
       "    total = total + #line\n"
       "  end\n"
       "  return total + hits * 100000\n"
       "end\n"},
      {"call_returned_at_once", 1000, &ReturnedCall,
       "local function walk(a, b)\n"
       "  if a == 0 then return b end\n"
       "  return walk(a - 1, (b * 3 + a) % 1009)\n"
       "end\n"
       "local function run()\n"
       "  local total = 0\n"
       "  for i = 0, N - 1 do total = (total + walk(i % 50 + 10, i)) % 1000003 end\n"
       "  return total\n"
       "end\n"},
      {"calls_as_arguments_tak", 18, &Tak,
       "local function tak(x, y, z)\n"
       "  if y < x then return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end\n"
       "  return z\n"
       "end\n"
       "local function run() return tak(N, 12, 6) end\n"},
      {"calls_as_arguments_loop", 20000, &NestedCalls,
       "local function square(x) return x * x % 1000 end\n"
       "local function half(x) return x // 2 end\n"
       "local function mix(a, b) return (a * 7 + b) % 10007 end\n"
       "local function run()\n"
       "  local total = 0\n"
       "  for i = 0, N - 1 do total = (total + mix(square(i % 1000), half(i))) % 1000003 end\n"
       "  return total\n"
       "end\n"},
      {"mutual_recursion", 1000, &MutualRecursion,
       "local up\n"
       "local function down(n)\n"
       "  if n <= 0 then return 0 end\n"
       "  return up(n - 1) + n % 3\n"
       "end\n"
       "up = function(n)\n"
       "  if n <= 0 then return 1 end\n"
       "  return down(n - 1) * 2 % 1009\n"
       "end\n"
       "local function run()\n"
       "  local total = 0\n"
       "  for i = 0, N - 1 do total = (total + down(i % 40 + 20)) % 1000003 end\n"
       "  return total\n"
       "end\n"},
      {"deep_recursion", 5000, &DeepRecursion,
       "local function depth(n)\n"
       "  if n == 0 then return 0 end\n"
       "  return depth(n - 1) + n % 7\n"
       "end\n"
       "local function run()\n"
       "  local total = 0\n"
       "  for r = 1, 4 do total = total + depth(N + r) end\n"
       "  return total\n"
       "end\n"},
      {"call_expression_arguments", 10000, &ExpressionArguments,
       "local function blend(a, b, c, d) return (a * 3 + b * c + d) % 10007 end\n"
       "local function pick(a, b, c)\n"
       "  if a > b then return a - b + c end\n"
       "  return b - a + c * 2\n"
       "end\n"
       "local function run()\n"
       "  local total = 0\n"
       "  for i = 0, N - 1 do\n"
       "    total = (total + blend(i * 3 + 1, i % 7 + 2, (i + 5) * (i % 3), total % 100)) % 1000003\n"
       "    total = total + pick(i % 11, i % 5 * 2, i // 3 % 17)\n"
       "  end\n"
       "  return total\n"
       "end\n"},
      {"recursion_with_text", 2000, &TextRecursion,
       "local function tagged(n, t)\n"
       "  if n == 0 then return #t end\n"
       "  return tagged(n - 1, t) + n % 3\n"
       "end\n"
       "local function run()\n"
       "  local names = {'ann', 'bo', 'cyd', 'dee', 'ella', 'finn', 'gus', 'hal'}\n"
       "  local total = 0\n"
       "  for i = 0, N - 1 do total = total + tagged(i % 20 + 5, names[(i & 7) + 1]) end\n"
       "  return total\n"
       "end\n"},
      {"recursion_with_array", 1000, &ArrayRecursion,
       "local function sum(a, lo, hi)\n"
       "  if hi - lo < 2 then return a[lo + 1] end\n"
       "  local mid = (lo + hi) // 2\n"
       "  return sum(a, lo, mid) + sum(a, mid, hi)\n"
       "end\n"
       "local function run()\n"
       "  local a = {}\n"
       "  local x = 12345\n"
       "  for i = 1, N do\n"
       "    x = (x * 1103 + 12345) % 65536\n"
       "    a[i] = x % 100\n"
       "  end\n"
       "  local total = 0\n"
       "  for r = 1, 20 do total = total + sum(a, 0, N - r) end\n"
       "  return total\n"
       "end\n"},
  };
  return programs;
}

}  // namespace QorBench
