// Files under the program folder (63-66, 89) and the database tables (67-72).
#include "game/SubSystem/script/objects/DataBaseTable.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/objects/FileOperations.h"
#include "game/SubSystem/system/GameOps.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// 63: name -> bool.
OpResult DeleteFile(CVelProcess& p, uint8_t) {
  // Each file handler pops its operands in reverse push order and pushes the one bool its file
  // helper returns.
  VelString name = p.GetStringByStack();
  p.PushBool(ScriptDeleteFile(*name));
  return OpResult::Continue;
}

// 64: source destination -> bool.
OpResult CopyFile(CVelProcess& p, uint8_t) {
  // The destination was pushed last, so it is popped first.
  VelString destination = p.GetStringByStack();
  VelString source = p.GetStringByStack();
  p.PushBool(ScriptCopyFile(*source, *destination));
  return OpResult::Continue;
}

// 65: source folder -> bool.
OpResult MoveFile(CVelProcess& p, uint8_t) {
  VelString folder = p.GetStringByStack();
  VelString source = p.GetStringByStack();
  p.PushBool(ScriptMoveFile(*source, *folder));
  return OpResult::Continue;
}

// 66: old new -> bool.
OpResult RenameFile(CVelProcess& p, uint8_t) {
  VelString newName = p.GetStringByStack();
  VelString oldName = p.GetStringByStack();
  p.PushBool(ScriptRenameFile(*oldName, *newName));
  return OpResult::Continue;
}

// 89: name -> bool.
OpResult FileExists(CVelProcess& p, uint8_t) {
  VelString name = p.GetStringByStack();
  p.PushBool(ScriptFileExists(*name));
  return OpResult::Continue;
}

// Without the script manager there is no table, and the lookups fall back to their default values.
CDataBaseTable* Table(const std::string& name) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  return manager != nullptr ? manager->GetTable(name) : nullptr;
}

// 67, 69, 71: table column row -> value.
OpResult LookupByRow(CVelProcess& p, uint8_t op) {
  // The row was pushed last and comes off first, then the column, then the table name.
  const int32_t row = p.GetIntByStack();
  VelString column = p.GetStringByStack();
  VelString table = p.GetStringByStack();
  const CDataBaseTable* t = Table(*table);
  // The opcode picks the value type. A missing table gives -1, false or an empty string.
  if (op == vrb::IntByRow) {
    p.PushInt(t != nullptr ? t->GetIntByRow(*column, row) : -1);
  } else if (op == vrb::BoolByRow) {
    p.PushBool(t != nullptr && t->GetBoolByRow(*column, row));
  } else {
    p.PushString(t != nullptr ? t->GetStringByRow(*column, row) : std::string());
  }
  return OpResult::Continue;
}

// 68, 70, 72: table column keyColumn key -> value.
OpResult LookupById(CVelProcess& p, uint8_t op) {
  // The key is popped first, then the key column, the value column and the table name.
  const int32_t key = p.GetIntByStack();
  VelString keyColumn = p.GetStringByStack();
  VelString column = p.GetStringByStack();
  VelString table = p.GetStringByStack();
  const CDataBaseTable* t = Table(*table);
  if (op == vrb::IntByKey) {
    p.PushInt(t != nullptr ? t->GetIntById(*column, *keyColumn, key) : -1);
  } else if (op == vrb::BoolByKey) {
    p.PushBool(t != nullptr && t->GetBoolById(*column, *keyColumn, key));
  } else {
    p.PushString(t != nullptr ? t->GetStringById(*column, *keyColumn, key) : std::string());
  }
  return OpResult::Continue;
}

}  // namespace

// Each of the two lookup handlers serves three opcodes and tells them apart by the op it is called
// with.
void RegisterFileOps(OpHandler* table) {
  table[vrb::DeleteFile] = &DeleteFile;
  table[vrb::CopyFile] = &CopyFile;
  table[vrb::MoveFile] = &MoveFile;
  table[vrb::RenameFile] = &RenameFile;
  table[vrb::FileExists] = &FileExists;
  table[vrb::IntByRow] = &LookupByRow;
  table[vrb::IntByKey] = &LookupById;
  table[vrb::BoolByRow] = &LookupByRow;
  table[vrb::BoolByKey] = &LookupById;
  table[vrb::StringByRow] = &LookupByRow;
  table[vrb::StringByKey] = &LookupById;
}
