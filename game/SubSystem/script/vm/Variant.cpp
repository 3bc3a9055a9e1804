#include "game/SubSystem/script/vm/Variant.h"

// A text beyond what the free list keeps: its buffer goes, and the text object too when the list
// is full.
void VelString::Drop(Text* text) {
  if (s_free.count >= kMaxFree) {
    delete text;
    return;
  }
  std::string().swap(text->text);
  text->next = s_free.head;
  s_free.head = text;
  ++s_free.count;
}
