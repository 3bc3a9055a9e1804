// The tone conversions of the colour effects (map characters and script windows): the drawer's
// picture becomes a grey or sepia copy that its flash batch mixes in by the flash strength.
#pragma once

namespace Qor {
class CGDraw;
}

void ApplyGrayscaleTone(Qor::CGDraw& drawer);
void ApplySepiaTone(Qor::CGDraw& drawer);
