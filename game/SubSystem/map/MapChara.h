// CMapChara: the picture of a map event. The picture is a grid of frames, pattern count columns
// by four rows (one row per direction: up, right, down, left); the character animates through
// the patterns while the event walks, is placed on the map in pixels, sorts into the map's draw
// list by a depth rule, and may be drawn with a colour effect (a flash colour, grey or sepia
// blended in by a strength that fades over time), an opacity fade and an after-image trail.
//
// Depth rules (y: the screen y of the frame's bottom edge, L: the layer the event stands on):
//   0: 57400 - 4000 L - y   1: 58500 - 4000 L - y   2: 47900 - y
//   3: 55900 - 4000 L - y   4: 59900 - 4000 L - y   5: 59900 - y   other: 0
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>

#include "game/Core/Task.h"
#include "game/Drawing/Geometry.h"
#include "game/SubSystem/map/MapDrawItem.h"
#include "interfaces/QorPtr.h"

namespace Qor {
class CAfterImage;
class CGDraw;
class CSaveStream;
class ID3DTexture;
}  // namespace Qor

// Everything of a character that a save file keeps, in the order of its section.
struct MapCharaState {
  float animationSpeed = 2.0f;
  int32_t patternCount = 3;
  float animationCounter = 0.0f;
  // After-image settings (interval 0: none).
  int32_t afterInterval = 0;
  int32_t afterAlpha = 0;
  float afterFadeStep = 0.0f;
  int32_t afterBlendType = 0;
  uint8_t afterFlash = 0;
  int32_t afterColor = 0;
  // Colour effect.
  int32_t effectKind = 0;
  float strengthValue = 0.0f;
  float strengthStep = 0.0f;
  uint32_t effectColor = 0;
  int32_t framesLeft = 0;
  int32_t effectTime = 0;
  int32_t effectFrom = 0;
  int32_t effectTo = 0;
  bool effectReturn = false;
  float animationThreshold = 16.0f;
  int32_t pattern = 1;
  int32_t patternStep = 1;
  int32_t patternMode = 0;
  bool directionRows = true;
  Qor::RECT source;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t direction = 2;
  bool animating = false;
  bool stopAtNeutral = true;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint32_t color = 0xFFFFFFFFu;
  int32_t blendType = 0;
  Qor::RECT frame;
  int32_t screenX = 0;
  int32_t screenY = 0;
  int32_t reserved = 0;
  int32_t layer = 0;
  std::string graphicName;
  int32_t priorityType = 0;

  // Reads a section written under the given save version (fields the version lacks read as 0,
  // the after-image as none).
  bool Read(Qor::CSaveStream& stream, uint32_t version);
  void Write(Qor::CSaveStream& stream) const;
};

class CMapChara {
public:
  enum EffectKind : int32_t { EffectNone = 0, EffectFlash = 1, EffectGray = 2, EffectSepia = 3 };
  enum PatternMode : int32_t { PatternBackAndForth = 0, PatternCyclic = 1, PatternOnce = 2 };

  // Fades the character's opacity to a target over a time.
  class CTaskChangeAlpha : public Qor::CTask {
  public:
    CTaskChangeAlpha(const boost::shared_ptr<CMapChara>& chara, int32_t target, int32_t ms);
    void Update() override;
    void Draw() override {}

  private:
    boost::weak_ptr<CMapChara> m_chara;
    int32_t m_framesLeft;
    float m_current;
    float m_step;
    int32_t m_target;
  };

  // The defaults, then the picture (a missing picture counts as 16 x 16 pixels).
  CMapChara(const std::string& graphicName, int32_t priorityType);
  // A character from its section of a save file (the picture, the after-image and the colour
  // effect are made again).
  explicit CMapChara(Qor::CSaveStream& stream);
  virtual ~CMapChara();
  CMapChara(const CMapChara&) = delete;
  CMapChara& operator=(const CMapChara&) = delete;

  void SetGraphic(const std::string& name);
  void SetPatternMode(int32_t mode);
  void UpdateFrameSize();
  // Once per update of its event.
  void Update();
  int32_t GetDepth(int32_t bottom) const;
  void AddToDrawList(MapDrawList& list, int32_t orderKey);

  bool SetColorEffect(int32_t kind, uint32_t color);
  void StartColorEffect(int32_t kind, uint32_t color, int32_t ms, int32_t from, int32_t to, bool returnBack);
  void SetAfterImage(int32_t interval, int32_t initialAlpha, int32_t fadeMs, int32_t blendType, int32_t flashStrength,
                     uint32_t color);

  void Save(Qor::CSaveStream& stream) const;

  // Animation.
  void StartAnimation() {
    m_state.animating = true;
    m_state.stopAtNeutral = false;
  }
  void StopAnimation() { m_state.animating = false; }
  void StopAtNeutral() { m_state.stopAtNeutral = true; }
  void ResetPattern();
  bool IsAnimating() const { return m_state.animating; }
  bool IsStopAtNeutral() const { return m_state.stopAtNeutral; }
  int32_t GetPattern() const { return m_state.pattern; }
  int32_t GetPatternStep() const { return m_state.patternStep; }
  int32_t GetPatternCount() const { return m_state.patternCount; }
  void SetPatternCount(int32_t count) { m_state.patternCount = count; }
  int32_t GetPatternMode() const { return m_state.patternMode; }
  float GetAnimationSpeed() const { return m_state.animationSpeed; }
  void SetAnimationSpeed(float speed) { m_state.animationSpeed = speed; }
  float GetAnimationThreshold() const { return m_state.animationThreshold; }
  bool IsDirectionRows() const { return m_state.directionRows; }
  void SetDirectionRows(bool on) { m_state.directionRows = on; }

  // Placement.
  int32_t GetDirection() const { return m_state.direction; }
  void SetDirection(int32_t direction) { m_state.direction = direction; }
  int32_t GetX() const { return m_state.x; }
  int32_t GetY() const { return m_state.y; }
  void SetPosition(int32_t x, int32_t y) {
    m_state.x = x;
    m_state.y = y;
  }
  int32_t GetLayer() const { return m_state.layer; }
  void SetLayer(int32_t layer) { m_state.layer = layer; }
  int32_t GetScreenX() const { return m_state.screenX; }
  int32_t GetScreenY() const { return m_state.screenY; }
  int32_t GetFrameWidth() const { return m_state.frameWidth; }
  int32_t GetFrameHeight() const { return m_state.frameHeight; }
  void SetFrameWidth(int32_t width) { m_state.frameWidth = width; }
  void SetFrameHeight(int32_t height) { m_state.frameHeight = height; }
  const Qor::RECT& GetFrameRect() const { return m_state.frame; }
  const Qor::RECT& GetSourceRect() const { return m_state.source; }

  // Look.
  uint32_t GetColor() const { return m_state.color; }
  void SetColor(uint32_t color) { m_state.color = color; }
  void SetAlpha(uint32_t alpha) { m_state.color = (m_state.color & 0xFFFFFFu) | ((alpha & 0xFFu) << 24); }
  int32_t GetBlendType() const { return m_state.blendType; }
  void SetBlendType(int32_t type) { m_state.blendType = type; }
  int32_t GetPriorityType() const { return m_state.priorityType; }
  void SetPriorityType(int32_t type) { m_state.priorityType = type; }
  const std::string& GetGraphicName() const { return m_state.graphicName; }
  Qor::ID3DTexture* GetTexture() const { return m_texture.Get(); }
  int32_t GetEffectKind() const { return m_state.effectKind; }
  int32_t GetFramesLeft() const { return m_state.framesLeft; }
  // The flash strength of the effect drawer (0 without one).
  int32_t GetEffectStrength() const;
  Qor::CGDraw* GetEffectDrawer() const { return m_effectDrawer.get(); }
  Qor::CAfterImage* GetAfterImage() const { return m_afterImage.get(); }
  const MapCharaState& GetState() const { return m_state; }

private:
  void LoadTexture();
  int32_t SourceWidth() const;
  int32_t SourceHeight() const;
  void UpdatePattern();
  void UpdateEffectFade();
  void SetEffectStrength(int32_t strength);
  void MakeAfterImage(int32_t interval, int32_t initialAlpha, float fadeStep, int32_t blendType, uint8_t flash,
                      uint32_t color);
  void DropAfterImage();

  MapCharaState m_state;
  Qor::QorPtr<Qor::ID3DTexture> m_texture;
  boost::shared_ptr<Qor::CAfterImage> m_afterImage;
  int32_t m_scrollMemoX = 0;
  int32_t m_scrollMemoY = 0;
  boost::shared_ptr<Qor::CGDraw> m_effectDrawer;
  boost::shared_ptr<Qor::CGDraw> m_afterImageDrawer;
};
