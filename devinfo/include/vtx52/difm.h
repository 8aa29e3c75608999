// The C entry points of libvtx52di: mapping the device information file and reading its values,
// papers, media and texts. The command builders are declared in difm_esc.h.
//
// Every accessor answers 0 for a null handle, an identifier the file does not hold, or an entry
// that does not lie wholly inside its section. Lengths of 0.1 mm; integers little-endian.
#pragma once

#include <cstdint>

#include "vtx52/export.h"

// An opened device information file, every selected section in memory.
typedef struct DifmFile* DifmHandle;

// Section flags of DifmMapper / DifmUnMapper.
inline constexpr std::uint16_t kDifmValues1000 = 0x01;
inline constexpr std::uint16_t kDifmValues2000 = 0x02;
inline constexpr std::uint16_t kDifmPapers = 0x04;
inline constexpr std::uint16_t kDifmTexts = 0x08;
inline constexpr std::uint16_t kDifmTemplates = 0x10;
inline constexpr std::uint16_t kDifmSubTemplates = 0x20;
inline constexpr std::uint16_t kDifmMedia = 0x40;
inline constexpr std::uint16_t kDifmAllSections = 0x7F;

// Mapping. `name` must be non-null with a non-zero first byte; the file lies beside the library.
VTX52_EXPORT DifmHandle DifmMapper(std::uint16_t flags, const char* name);
VTX52_EXPORT std::int32_t DifmUnMapper(std::uint16_t flags, DifmHandle handle);

// Element reads: zero destSize bytes of dest, copy at most destSize bytes, return the count copied.
VTX52_EXPORT std::uint32_t DifmLoadRegData(DifmHandle handle, std::uint32_t id, void* dest,
                                           std::uint32_t destSize);
VTX52_EXPORT std::uint32_t DifmLoadValues(DifmHandle handle, std::uint32_t id, std::uint32_t index,
                                          void* dest, std::uint32_t destSize);
VTX52_EXPORT std::uint32_t DifmLoadDefValues(DifmHandle handle, std::uint32_t id, void* dest,
                                             std::uint32_t destSize);

// Capability values (identifiers 1000-1020). Array forms return the element count and, with a
// non-null dest, copy count x elementSize bytes: ask with a null dest first to size the buffer.
VTX52_EXPORT std::uint32_t DifmGetBinNamesInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetBinsInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetCollateInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetColorDeviceInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetCopiesInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetDuplexInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetEnumResolutionsInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetFileDependenciesInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetManufacturerInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetMaxExtentInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetMediaReadyInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetMinExtentInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetNupInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetOrientationInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetTrueTypeInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetStapleInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetPrintRateUnitInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetPrintRateInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetPrintRatePPMInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetPersonalityInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetPrinterMemInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetDeviceCapsMaxExtentInf(DifmHandle handle);
VTX52_EXPORT std::uint32_t DifmGetDeviceCapsMinExtentInf(DifmHandle handle);

// Colour tables and selections (identifiers 2032-2039), array form.
VTX52_EXPORT std::uint32_t DifmGetColorMophingInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetColorMophingMcc3Inf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetTargetTypeInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetGammaMcc3Inf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetCurveMcc3Inf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetMatchingMcc3Inf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetGammaInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetResolutionInf(DifmHandle handle, void* dest);

// Papers (224-byte records) and media (180-byte records).
VTX52_EXPORT std::uint32_t DifmGetPaperCnt(DifmHandle handle);
// dest: one record for a non-zero key, paper-count records for key 0.
VTX52_EXPORT std::uint32_t DifmGetPaperInfo(DifmHandle handle, void* dest, std::uint32_t key);
VTX52_EXPORT std::uint32_t DifmGetPapersInf(DifmHandle handle, std::uint16_t* dest);
// dest: 128 bytes per paper, each holding the first 32 UTF-16 units of the name, zero-padded.
VTX52_EXPORT std::uint32_t DifmGetPaperNamesInf(DifmHandle handle, void* dest);
// dest: width and length (two u32) per paper.
VTX52_EXPORT std::uint32_t DifmGetPaperSizeInf(DifmHandle handle, void* dest);
VTX52_EXPORT std::uint32_t DifmGetPaperIndex(DifmHandle handle, std::uint32_t key);
VTX52_EXPORT std::uint32_t DifmGetMediaDataCnt(DifmHandle handle);
// Positional: used slot i lands at dest + 180 x i, so dest needs DifmGetMediaSlotCnt x 180 bytes.
VTX52_EXPORT std::uint32_t DifmGetMediaData(DifmHandle handle, void* dest);
// Number of slots of the media table, free ones included (sizes the buffer of DifmGetMediaData).
VTX52_EXPORT std::uint32_t DifmGetMediaSlotCnt(DifmHandle handle);

// Texts (UTF-16LE). Call first with null buffers to learn the length, then with a zero-filled
// buffer of length + 2 bytes rounded up to even. Lengths are set to 0 on failure.
VTX52_EXPORT std::int32_t DifmGetRealDataStr(DifmHandle handle, std::uint32_t id, void* dest,
                                             std::uint32_t* length);
VTX52_EXPORT std::int32_t DifmGetRealDataMsg(DifmHandle handle, std::uint32_t id, void* text,
                                             std::uint32_t* textLength, void* caption,
                                             std::uint32_t* captionLength, std::uint16_t* style);
VTX52_EXPORT std::int32_t DifmGetRealDataSM(DifmHandle handle, std::uint32_t id, void* text1,
                                            std::uint32_t* length1, void* text2,
                                            std::uint32_t* length2, std::uint16_t* number1,
                                            std::uint16_t* number2);

// Views into the handle's memory for the package's own libraries (see devinfo.h). Each returns
// 1 and fills its out-parameters only when the whole entry lies inside its section, else 0.
// The pointers stay valid until DifmUnMapper.
VTX52_EXPORT std::int32_t DifmValueBlock(DifmHandle handle, std::uint32_t id,
                                         const std::uint8_t** elements, std::uint32_t* count,
                                         std::uint32_t* elementSize);
// A text (4326-5447: first only) or message (4000-4325: both texts and the codes A and B).
VTX52_EXPORT std::int32_t DifmTextBlock(DifmHandle handle, std::uint32_t id,
                                        const std::uint8_t** first, const std::uint8_t** second,
                                        std::uint32_t* length, std::uint32_t* codeA,
                                        std::uint32_t* codeB);
// A command (6000-6999) or sub-command (7000-7999) template.
VTX52_EXPORT std::int32_t DifmTemplateBlock(DifmHandle handle, std::uint32_t id,
                                            const std::uint8_t** bytes, std::uint32_t* length);
// Paper record `index` of the paper section (all records, zero keys included).
VTX52_EXPORT std::uint32_t DifmPaperRecordCnt(DifmHandle handle);
VTX52_EXPORT std::int32_t DifmPaperRecord(DifmHandle handle, std::uint32_t index,
                                          const std::uint8_t** record);
// Media slot `index` (free slots included; their first word is 0).
VTX52_EXPORT std::int32_t DifmMediaSlot(DifmHandle handle, std::uint32_t index,
                                        const std::uint8_t** record);
