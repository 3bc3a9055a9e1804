// Logging helpers of the script system. Texts that come from data (paths, script texts) are
// written as they are, never used as a format.
#pragma once

#include <string>

#include "game/Core/GDebug.h"

inline void ScriptLogWrite(const std::string& text) {
  if (Qor::CGDebug* log = Qor::CGDebug::GetSingleton()) log->Write(text);
}

// The script system's site errors: "Error at <source file>[<site>]".
inline void ScriptSiteError(const char* source, int site) {
  Qor::DebugPrintf("Error at %s[%d]\r\n", source, site);
}
