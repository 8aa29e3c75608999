// Colour table data of libvtx52cc, written by color/tables/generate_tables.cpp.
// Edit the generator and run it again instead of editing this file.
#include "generated/table_data.h"
#include "tables.h"

namespace vtx52::cc {

// clang-format off
const ResourceEntry kResources[] = {
    {"LUT", 102, data::kLUT_102, 12288},
    {"LUT", 104, data::kLUT_104, 12288},
    {"LUT", 106, data::kLUT_106, 12288},
    {"LUT", 108, data::kLUT_108, 12288},
    {"GAMMA", 127, data::kGAMMA_127, 256},
    {"GAMMA", 128, data::kGAMMA_128, 256},
    {"GAMMA", 129, data::kGAMMA_129, 256},
    {"TRC", 120, data::kTRC_120, 1536},
    {"TRC", 121, data::kTRC_121, 1536},
    {"TRC", 122, data::kTRC_122, 1536},
    {"TRC", 123, data::kTRC_123, 1536},
    {"TRC", 126, data::kTRC_126, 1536},
    {"UCABG", 113, data::kUCABG_113, 1024},
    {"UCABG", 114, data::kUCABG_114, 1024},
    {"UCABG", 115, data::kUCABG_115, 1024},
    {"UCABG", 116, data::kUCABG_116, 1024},
    {"UCABG", 119, data::kUCABG_119, 1024},
    {"DITHER", 130, data::kDITHER_130, 1024},
};
// clang-format on
const std::size_t kResourceCount = sizeof kResources / sizeof kResources[0];

}  // namespace vtx52::cc
