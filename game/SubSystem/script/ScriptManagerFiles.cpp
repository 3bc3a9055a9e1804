// The script manager's files besides the save: the database table cache and the shared
// variable file.
#include <boost/make_shared.hpp>

#include "game/SubSystem/script/objects/DataBaseTable.h"
#include "game/SubSystem/script/ScriptLog.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/variables/SharedVariableFile.h"

namespace {

// The source name that ScriptSiteError reports together with the site number of each error raised
// in this file.
constexpr const char* kSource = "CScriptManager.cpp";

}  // namespace

// Each name gets one table for the manager's life: a miss constructs the table from the name and
// keeps it, so later calls with the same text return the same pointer, which stays valid while the
// table is held here.
CDataBaseTable* CScriptManager::GetTable(const std::string& name) {
  auto it = m_tables.find(name);
  if (it == m_tables.end()) it = m_tables.emplace(name, boost::make_shared<CDataBaseTable>(name)).first;
  return it->second.get();
}

void CScriptManager::OpenSharedVariables(const std::string& name, int intStart, int boolStart, int stringStart,
                                         int intArrayStart, int boolArrayStart, int stringArrayStart, int count,
                                         bool writeBack) {
  // Only one file is open at a time, so the earlier one is closed against the global variables
  // before the new one takes its ranges.
  if (m_sharedVariables) {
    m_sharedVariables->Close(m_globalVariables.get());
    m_sharedVariables.reset();
  }
  // The start indices in kind order: int, bool, string, then int array, bool array, string array.
  const std::array<int32_t, SharedVariableFile::KIND_COUNT> starts = {intStart,      boolStart,      stringStart,
                                                                      intArrayStart, boolArrayStart, stringArrayStart};
  m_sharedVariables = std::make_unique<SharedVariableFile>(name, starts, count, writeBack, m_globalVariables.get());
}

void CScriptManager::CloseSharedVariables() {
  // Closing when no file is open reports a script error and changes nothing.
  if (!m_sharedVariables) {
    ScriptSiteError(kSource, 877);
    return;
  }
  m_sharedVariables->Close(m_globalVariables.get());
  m_sharedVariables.reset();
}
