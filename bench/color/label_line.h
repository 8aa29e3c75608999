// Lines of a typical printed label for the speed measurements: mostly white ground, a coloured
// header band with white lettering, a colour logo, black text, a bar code and a yellow price box.
#pragma once

#include <cstdint>
#include <vector>

namespace vtx52::bench {

constexpr int kLabelHeight = 1200;  // 2 inches at 600 dpi

// Line y (0 to kLabelHeight - 1) of a label `width` pixels wide, three bytes a pixel.
std::vector<std::uint8_t> LabelLine(std::uint32_t width, int y);

}  // namespace vtx52::bench
