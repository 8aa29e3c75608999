// Colour table data of libvtx52cc, written by color/tables/generate_tables.cpp.
// Edit the generator and run it again instead of editing this file.
#pragma once

#include <cstdint>

namespace vtx52::cc::data {

extern const std::uint8_t kLUT_102[12288];
extern const std::uint8_t kLUT_104[12288];
extern const std::uint8_t kLUT_106[12288];
extern const std::uint8_t kLUT_108[12288];
extern const std::uint8_t kGAMMA_127[256];
extern const std::uint8_t kGAMMA_128[256];
extern const std::uint8_t kGAMMA_129[256];
extern const std::uint8_t kTRC_120[1536];
extern const std::uint8_t kTRC_121[1536];
extern const std::uint8_t kTRC_122[1536];
extern const std::uint8_t kTRC_123[1536];
extern const std::uint8_t kTRC_126[1536];
extern const std::uint8_t kUCABG_113[1024];
extern const std::uint8_t kUCABG_114[1024];
extern const std::uint8_t kUCABG_115[1024];
extern const std::uint8_t kUCABG_116[1024];
extern const std::uint8_t kUCABG_119[1024];
extern const std::uint8_t kDITHER_130[1024];

}  // namespace vtx52::cc::data
