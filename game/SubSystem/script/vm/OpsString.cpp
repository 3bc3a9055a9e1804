// String operators, the wide-character string functions and Format.
#include <boost/format.hpp>
#include <cstring>
#include <string>

#include "game/Core/SystemTexts.h"
#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/vm/ScriptText.h"
#include "game/SubSystem/script/vm/StackOps.h"
#include "game/SubSystem/script/variables/VariableAccess.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// Byte by byte as unsigned bytes; a prefix sorts first.
OpResult StringCompare(CVelProcess& p, uint8_t op) {
  if (bool result; PopComparedTexts(p.GetStack(), op, result)) {
    p.PushBool(result);
    return OpResult::Continue;
  }
  VelString b = p.GetStringByStack();
  VelString a = p.GetStringByStack();
  p.PushBool(CompareTexts(op, *a, *b));
  return OpResult::Continue;
}

OpResult Concatenate(CVelProcess& p, uint8_t) {
  // Two texts on top (the usual case) are joined in place of the first.
  if (JoinTopTexts(p.GetStack())) return OpResult::Continue;
  VelString b = p.GetStringByStack();
  VelString a = p.GetStringByStack();
  std::string joined;
  joined.reserve(a->size() + b->size());
  joined.append(*a).append(*b);
  p.PushString(MakePoolString(std::move(joined)));
  return OpResult::Continue;
}

OpResult Length(CVelProcess& p, uint8_t) {
  VelString s = p.GetStringByStack();
  p.PushInt(static_cast<int32_t>(ScriptLength(*s)));
  return OpResult::Continue;
}

// From start (negative: 0), count characters (negative: to the end); a start beyond the end
// gives an empty text.
OpResult Substring(CVelProcess& p, uint8_t) {
  const int32_t count = p.GetIntByStack();
  const int32_t start = p.GetIntByStack();
  VelString s = p.GetStringByStack();
  const std::u16string units = ToScriptUnits(*s);
  const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
  std::u16string_view part;
  if (from <= units.size()) {
    part = std::u16string_view(units).substr(from, count < 0 ? std::u16string::npos : static_cast<size_t>(count));
  }
  p.PushString(MakePoolString(FromScriptUnits(part)));
  return OpResult::Continue;
}

int32_t Position(size_t found) { return found == std::u16string::npos ? -1 : static_cast<int32_t>(found); }

OpResult Find(CVelProcess& p, uint8_t) {
  const int32_t start = p.GetIntByStack();
  VelString needle = p.GetStringByStack();
  VelString s = p.GetStringByStack();
  const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
  p.PushInt(Position(ToScriptUnits(*s).find(ToScriptUnits(*needle), from)));
  return OpResult::Continue;
}

OpResult FindReverse(CVelProcess& p, uint8_t) {
  const int32_t start = p.GetIntByStack();
  VelString needle = p.GetStringByStack();
  VelString s = p.GetStringByStack();
  const size_t from = start < 0 ? std::u16string::npos : static_cast<size_t>(start);
  p.PushInt(Position(ToScriptUnits(*s).rfind(ToScriptUnits(*needle), from)));
  return OpResult::Continue;
}

// Widths, precisions and argument numbers of a format directive above this make the format
// malformed, so that a format text cannot ask for a result of gigabytes.
constexpr uint32_t kMaxFormatNumber = 65535;

// Whether a directive of the format text carries a number above kMaxFormatNumber. Directives
// are "%" [flags, numbers, "$", ".", size letters] conversion, "%N%" and "%|...|"; "%%" is a
// plain percent sign. '%' and '|' never occur as the second byte of a double-byte character.
bool HasHugeFormatNumber(const std::string& text) {
  const size_t n = text.size();
  size_t i = 0;
  while ((i = text.find('%', i)) != std::string::npos) {
    size_t j = i + 1;
    if (j < n && text[j] == '%') {
      i = j + 1;
      continue;
    }
    const bool bars = j < n && text[j] == '|';
    if (bars) ++j;
    uint32_t number = 0;
    for (; j < n; ++j) {
      const char c = text[j];
      if (c >= '0' && c <= '9') {
        number = number * 10 + static_cast<uint32_t>(c - '0');
        if (number > kMaxFormatNumber) return true;
        continue;
      }
      number = 0;
      if (std::strchr("$.-+ #'_=<>^hlLjzq", c) == nullptr || c == '\0') break;
    }
    if (bars) j = text.find('|', j);
    if (j == std::string::npos || j >= n) return false;
    i = j + 1;
  }
  return false;
}

void Feed(boost::format& format, Variant& value) {
  if (const int32_t* i = value.IfInt()) {
    format % *i;
  } else if (const VelString* s = value.IfString()) {
    format % **s;
  } else if (const bool* b = value.IfBool()) {
    format % (*b ? 1 : 0);
  } else if (const VariableRef* ref = value.IfReference()) {
    switch (ref->GetType()) {
      case VAR_INT:
        format % GetIntByRef(*ref);
        break;
      case VAR_BOOL:
        format % (GetBoolByRef(*ref) ? 1 : 0);
        break;
      case VAR_STRING:
        format % *GetStringByRef(*ref);
        break;
      default:
        break;  // class references are not fed
    }
  }
  // Script objects and arrays are not fed.
}

// The format is the deepest of the n + 1 top values; the arguments follow it in push order.
// Arguments beyond the format's directives are ignored.
OpResult Format(CVelProcess& p, uint8_t) {
  size_t n = p.ReadU8();
  ValueStack& stack = p.GetStack();
  if (stack.empty()) {
    p.PushString(std::string_view());
    return OpResult::Continue;
  }
  if (n + 1 > stack.size()) n = stack.size() - 1;
  const size_t first = stack.size() - n - 1;

  // The format value itself: a text, or a reference to a string variable.
  VelString text;
  if (VelString* s = stack[first].IfString()) {
    text = *s;
  } else if (const VariableRef* ref = stack[first].IfReference()) {
    text = GetStringByRef(*ref);
  } else {
    ScriptTypeError(TypedPop::String, VEL_SOURCE_FILE, __LINE__);
  }

  std::string result;
  try {
    if (HasHugeFormatNumber(*text)) throw boost::io::bad_format_string(0, text->size());
    boost::format format(*text);
    format.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
    for (size_t i = first + 1; i < stack.size(); ++i) Feed(format, stack[i]);
    result = format.str();
  } catch (const boost::io::too_few_args&) {
    result = Qor::Texts::kFormatTooFew;
  } catch (const boost::io::format_error&) {
    result = Qor::Texts::kFormatMalformed;
  } catch (const std::exception&) {
    // A width or precision too large to be had.
    result = Qor::Texts::kFormatMalformed;
  }
  stack.resize(first);
  p.PushString(MakePoolString(std::move(result)));
  return OpResult::Continue;
}

}  // namespace

void RegisterStringOps(OpHandler* table) {
  table[vrb::StrEq] = &StringCompare;
  table[vrb::StrNe] = &StringCompare;
  table[vrb::StrGt] = &StringCompare;
  table[vrb::StrGe] = &StringCompare;
  table[vrb::StrLt] = &StringCompare;
  table[vrb::StrLe] = &StringCompare;
  table[vrb::Format] = &Format;
  table[vrb::Concat] = &Concatenate;
  table[vrb::StrLength] = &Length;
  table[vrb::SubString] = &Substring;
  table[vrb::Find] = &Find;
  table[vrb::FindReverse] = &FindReverse;
}
