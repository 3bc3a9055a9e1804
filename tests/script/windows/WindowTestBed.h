// The map test bed (game folder, log, settings, a recording drawing module, the texture loader,
// a fake keyboard, the script manager and a task manager) with a global script whose class
// variables are three windows (ids 50001, 50003, 50005), a Select, an InNumber and a Gauge, and
// helpers that call window methods the way opcode 240 does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/variables/VariableRef.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "game/SubSystem/script/windows/WindowMethods.h"
#include "tests/map/MapTestBed.h"

namespace QorTest {

// An argument of a window method as the script pushes it.
struct Arg {
  enum Kind { Int, Bool, String } kind;
  int32_t i = 0;
  bool b = false;
  std::string s;
  static Arg I(int32_t v) { return Arg {Int, v, false, {}}; }
  static Arg B(bool v) { return Arg {Bool, 0, v, {}}; }
  static Arg S(std::string v) { return Arg {String, 0, false, std::move(v)}; }
};

class WindowTestBed : public MapTestBed {
protected:
  static constexpr int kSelect = 3;
  static constexpr int kInNumber = 4;
  static constexpr int kGauge = 5;

  void SetUp() override {
    MapTestBed::SetUp();
    VrbScript global;
    global.Counts(4, 2, 0);
    global.ClassKinds({1, 1, 1, 2, 3, 4});
    global.Function().Return();
    LoadGlobal(global);
    process = std::make_unique<CVelProcess>(GlobalFn(0));
  }
  void TearDown() override {
    process.reset();
    MapTestBed::TearDown();
  }

  VelClassPtr Object(int k) { return manager->GetGlobalVariables()->classes.at(static_cast<size_t>(k)); }
  CVelClassWindow& WindowObject(int k) { return static_cast<CVelClassWindow&>(*Object(k)); }
  CTaskVelWindow& Window(int k) { return *WindowObject(k).GetWindow(); }

  // Pushes global class variable k as the script does (a class reference).
  void PushObject(int k) { process->PushReference(MakeVariableRef(VAR_CLASS, 0, k, false, -1)); }
  void Push(const Arg& a) {
    switch (a.kind) {
      case Arg::Int: process->PushInt(a.i); break;
      case Arg::Bool: process->PushBool(a.b); break;
      case Arg::String: process->PushString(a.s); break;
    }
  }
  // Object k, the arguments, then the method; the method's tick result.
  bool Call(int k, uint8_t method, const std::vector<Arg>& args = {}) {
    PushObject(k);
    for (const Arg& a : args) Push(a);
    return ExecWindowMethod(*process, method);
  }
  // A getter's int result (popped).
  int32_t GetInt(int k, uint8_t method) {
    Call(k, method);
    return process->GetIntByStack();
  }
  bool GetBool(int k, uint8_t method) {
    Call(k, method);
    return process->GetBoolByStack();
  }

  // The quads of every flush since the last call.
  std::vector<RecordedQuad> TakeQuads() {
    std::vector<RecordedQuad> quads;
    for (const DrawCall& call : d3d->draws) quads.insert(quads.end(), call.quads.begin(), call.quads.end());
    d3d->draws.clear();
    return quads;
  }
  // A texture of the recording drawing module, created at the size.
  Qor::QorPtr<Qor::ID3DTexture> Texture(uint32_t w, uint32_t h) {
    auto t = Qor::QorPtr<Qor::ID3DTexture>::Adopting(
        static_cast<Qor::ID3DTexture*>(d3d->CreateInstance(&Qor::IID_ID3DTexture)));
    t->Create(w, h, false, false);
    return t;
  }

  // A window task restored from a section (registered with the current system).
  boost::shared_ptr<CTaskVelWindow> NewTaskForTest(Qor::CSaveStream& stream) { return NewTask<CTaskVelWindow>(stream); }

  std::unique_ptr<CVelProcess> process;
};

}  // namespace QorTest
