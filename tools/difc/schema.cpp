// The identifier tables of difc: value element types and template layouts.
#include "schema.h"

#include <algorithm>
#include <iterator>

namespace vtx52::difc {
namespace {

// Value identifiers (1000 to 2999) with their element type and a reader's note. Every type here
// must be one that ElementSize accepts; otherwise TypeOf never matches and the value is always
// written as hex. ReadValues refuses any type other than the listed one or hex[N], so changing a
// type refuses existing JSON that uses the old one. TypeOf uses the listed type only when its size
// equals the stored element size; for example, 1006 (i32x2) is written as pairs for 8-byte
// elements and as "hex[4]" for 4-byte ones. The note becomes the "what" member of values.json,
// which the reader ignores.
constexpr ValueSchema kValues[] = {
    {1000, "utf16[48]", "bin names"},
    {1001, "u16", "bins"},
    {1002, "u32", "collate supported"},
    {1003, "u32", "colour device"},
    {1004, "u32", "maximum copies"},
    {1005, "u32", "duplex supported"},
    {1006, "i32x2", "resolutions (x, y dpi; the first is the default)"},
    {1007, "utf16[128]", "file dependencies"},
    {1008, "u32", "manufacturer"},
    {1009, "u32", "maximum extent (width, length; 0.1 mm)"},
    {1010, "utf16[128]", "media ready"},
    {1011, "u32", "minimum extent (width, length; 0.1 mm)"},
    {1012, "u32", "pages per side"},
    {1013, "u32", "landscape orientation (degrees)"},
    {1014, "u32", "TrueType handling"},
    {1015, "u32", "staple supported"},
    {1016, "u32", "print rate unit"},
    {1017, "u32", "print rate"},
    {1018, "u32", "pages per minute"},
    {1019, "utf16[64]", "personalities"},
    {1020, "u32", "printer memory (KB)"},
    {2000, "u32", "default of APGD_BRASTERSKIPFLAG"},
    {2001, "u32", "default of APGI_BDRIVERCMDFLAG"},
    {2004, "u32", "default of APUI_DWSLEEPTIMER"},
    {2005, "u32", "default of APUI_BSCALING"},
    {2006, "u32", "default of APUI_DWPRINTLAYOUT"},
    {2007, "u32", "default of APUI_AUTOCUTTER"},
    {2008, "u32", "default of APUI_BUTILITY"},
    {2009, "u32", "default of APUI_BREGPOSITION_BK"},
    {2010, "u32", "default of APGD_DWMCC4DEVFLAG"},
    {2011, "u32", "default of APGI_BSTRETCHMODEIGNOREFLAG"},
    {2012, "u32", "default of APUI_BYINKWSRESETFLAG"},
    {2013, "u32", "default of APUI_DWBUTTONFLG (0x100 is added when stored)"},
    {2015, "u32", "default of APGD_DWBANDHEIGHT"},
    {2016, "u32", "default of APGD_DWMASSDOTCNTBLOCKNUM"},
    {2017, "u32", "default of APGD_DWMASSDOTCNTBLOCKUNIT"},
    {2018, "u32", "default of APGD_DWPEAKDOTCNTBLOCKNUM"},
    {2019, "u32", "default of APGD_DWPEAKDOTCNTBLOCKUNIT"},
    {2020, "u32", "default of APUI_DWCUTSTOPPOS"},
    {2021, "u32", "default of APUI_DWCUTPOS"},
    {2024, "u32", "default of APUI_PAPERSUPCOUNT (preset papers, custom size included)"},
    {2025, "u32", "default of APUI_PAPERUSERMAX"},
    {2026, "u32", "default of APUI_PAPERNUM"},
    {2027, "u32", "default of APUI_ENTRYSETDEFNUM"},
    {2028, "u32", "default of APUI_ENTRYSETNUM"},
    {2029, "u32", "default of APUI_ENTRYSETMAXNUM"},
    {2030, "u32", "key of the default paper"},
    {2032, "utf16[64]", "colour mode names"},
    {2033, "utf16[64]", "colour mode names of the alternative matching"},
    {2034, "u32", "target types"},
    {2035, "u32", "gamma selections of the alternative matching"},
    {2036, "u32", "tone curve selections of the alternative matching"},
    {2037, "u32", "matching selections of the alternative matching"},
    {2038, "utf16[64]", "gamma names"},
    {2039, "i32x2", "resolutions of the colour tables (x, y dpi)"},
};

using F = TemplateForm;
// Template identifiers (6000 to 7999) with their layout entries and a reader's note. TemplatesJson
// copies the note into the "what" member of each template, and ReadTemplates ignores it. The order
// of the entries has no effect on lookup, but an identifier listed twice is only ever found at its
// first entry.
constexpr TemplateSchema kTemplates[] = {
    {6000, 'K', F::kWhole, 0, "job header"},
    {6003, 'e', F::kCount16, 0, "feed"},
    {6004, 'u', F::kRaster, 2, "raster block header, type 5 (CMYKcm)"},
    {6005, 'u', F::kRaster, 1, "raster block header, type 3 (CMYK)"},
    {6006, 'u', F::kRaster, 0, "raster block header, type 1 (K)"},
    {6007, 'u', F::kRaster, 2, "raster block header, type 6 (CMYKcm and the mask plane)"},
    {6008, 'u', F::kRaster, 1, "raster block header, type 4 (CMYK and the mask plane)"},
    {6009, 'u', F::kRaster, 0, "raster block header, type 2 (K and the mask plane)"},
    {6010, 'f', F::kBare, 0, "raster data, 16-bit length"},
    {6011, 'F', F::kBare, 0, "raster data, 32-bit length"},
    {6012, 'E', F::kCount16, 0, "blank raster lines"},
    {6013, 's', F::kEnd, 1, "page end"},
    {6014, 's', F::kEnd, 2, "job end"},
    {6017, 'p', F::kPageSetup, 0, "page setup"},
    {6020, 'n', F::kCount16, 0, "copies"},
    {6021, 'b', F::kWhole, 0, "compression off"},
    {6022, 'b', F::kWhole, 0, "compression on"},
    {6024, 'm', F::kBare, 0, "settings"},
    {6025, 'z', F::kDateTime, 0, "utility print, kind 0"},
    {6026, 'z', F::kDateTime, 0, "utility print, kind 1"},
    {6027, 'z', F::kDateTime, 0, "utility print, kind 3 (settings print)"},
    {6028, 'z', F::kDateTime, 0, "utility print, kind 4"},
    {6029, 'c', F::kWhole, 0, "operation, selector 2 (cleaning)"},
    {6030, 'c', F::kWhole, 0, "operation, selector 1 (cleaning)"},
    {6031, 'c', F::kWhole, 0, "operation, selector 0 (cleaning)"},
    {6032, 'c', F::kWhole, 0, "operation, selector 5 (transport)"},
    {6033, 'c', F::kWhole, 0, "operation, selector 4 (transport)"},
    {6034, 'c', F::kWhole, 0, "operation, selector 7 (relocation)"},
    {6035, 'c', F::kWhole, 0, "operation, selector 8"},
    {6036, 'z', F::kDateTime, 0, "utility print, kind 5"},
    {6037, 'z', F::kDateTime, 0, "utility print, kind 10"},
    {6038, 'c', F::kWhole, 0, "operation, selector 9 (tank shaking)"},
    {6039, 'c', F::kWhole, 0, "operation, selector 10 (tank shaking)"},
    {6040, 'c', F::kWhole, 0, "operation, selector 11"},
    {6041, 'c', F::kWhole, 0, "operation, selector 12"},
    {6042, 'c', F::kWhole, 0, "operation, selector 13 (cleaning)"},
    {7000, 0, F::kSub, 4, "sleep timer value"},
    {7001, 0, F::kSub, 20, "head position adjustment"},
    {7002, 0, F::kSubCodeOnly, 0, "dot counts (first form)"},
    {7003, 0, F::kSub, 12, "date and time"},
    {7004, 0, F::kSubCodeOnly, 0, "dot counts (peak table)"},
    {7005, 0, F::kSub, 4, "registration paper type"},
    {7006, 0, F::kSub, 4, "special settings"},
    {7007, 0, F::kSub, 4, "cut positions"},
    {7013, 0, F::kSub, 0, "power off"},
    {7014, 0, F::kSub, 0, "store settings"},
    {7015, 0, F::kSub, 4, "restart"},
    {7016, 0, F::kSub, 4, "tear-off mode"},
    {7017, 0, F::kSub, 0, "tear-off check"},
    {7018, 0, F::kSub, 4, "tear-off position"},
    {7019, 0, F::kSub, 8, "operation 7019"},
    {7020, 0, F::kSub, 4, "utility value"},
    {7021, 0, F::kSub, 0, "tear-off query"},
    {7022, 0, F::kSub, 4, "tank shaking mode"},
    {7023, 0, F::kSub, 2, "leave the ready state"},
    {7024, 0, F::kSub, 4, "media sensor calibration"},
    {7025, 0, F::kSub, 4, "option 2"},
    {7026, 0, F::kSub, 4, "option 3"},
};

// Scans the table linearly for a matching id. It returns a pointer into the static table, which
// stays valid for the whole run, or nullptr when the id is not listed.
template <typename T, std::size_t N>
const T* FindById(const T (&table)[N], std::uint32_t id) {
  const auto it =
      std::find_if(std::begin(table), std::end(table), [id](const T& e) { return e.id == id; });
  return it == std::end(table) ? nullptr : &*it;
}

}  // namespace

// Returns nullptr for an unlisted identifier. Callers then accept any known element type for
// reading and write the value as hex[N].
const ValueSchema* FindValueSchema(std::uint32_t id) {
  return FindById(kValues, id);
}
// Returns nullptr for an unlisted identifier, in which case no "what" member is written for that
// template.
const TemplateSchema* FindTemplateSchema(std::uint32_t id) {
  return FindById(kTemplates, id);
}

}  // namespace vtx52::difc
