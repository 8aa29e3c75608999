// Names of the printer data values of the package. APUI_ values belong to the printer interface
// library, APGD_ to the command library, APGI_ to the rendering driver, APSM_ to the status
// monitor. Types and installation defaults are listed beside each name.
#pragma once

namespace vtx52::settings::names {

// Read by the command transform.
inline constexpr char kRasterSkipFlag[] = "APGD_BRASTERSKIPFLAG";               // DWORD, dif 2000
inline constexpr char kBlockSkipFlag[] = "APGD_BBLOCKSKIPFLAG";                 // DWORD, 1
inline constexpr char kMassDotCountBlockNum[] = "APGD_DWMASSDOTCNTBLOCKNUM";    // DWORD, dif 2016
inline constexpr char kMassDotCountBlockUnit[] = "APGD_DWMASSDOTCNTBLOCKUNIT";  // DWORD, dif 2017
inline constexpr char kPeakDotCountBlockNum[] = "APGD_DWPEAKDOTCNTBLOCKNUM";    // DWORD, dif 2018
inline constexpr char kPeakDotCountBlockUnit[] = "APGD_DWPEAKDOTCNTBLOCKUNIT";  // DWORD, dif 2019
inline constexpr char kBandHeight[] = "APGD_DWBANDHEIGHT";                      // DWORD, dif 2015
inline constexpr char kMcc4DeviceFlag[] = "APGD_DWMCC4DEVFLAG";                 // DWORD, dif 2010
inline constexpr char kMcc4DutyParam[] = "APGD_MCC4DUTYPARAM";        // BIN 4 or 8, 4 zero bytes
inline constexpr char kHeadShadingData[] = "APGD_HSDATA";             // BIN, 1 zero byte
inline constexpr char kReceiptColor[] = "APGD_RECEIPTCOL";            // BIN, 8-byte entries
inline constexpr char kReceiptColorMessage[] = "APGD_RECEIPTCOLMSG";  // BIN, 8 zero bytes
inline constexpr char kReceiptColorDevmode[] = "APGD_RECEIPTCOLDEVMODE";  // BIN

// Read by the rendering driver.
inline constexpr char kDriverCommandFlag[] = "APGI_BDRIVERCMDFLAG";              // DWORD, dif 2001
inline constexpr char kStretchModeIgnoreFlag[] = "APGI_BSTRETCHMODEIGNOREFLAG";  // DWORD, dif 2011
inline constexpr char kBandingFlag[] = "APGI_DWBANDINGFLAG";                     // DWORD
inline constexpr char kOverlayType[] = "APGI_DWOVERLAYTYPE";                     // DWORD

// Status monitor.
inline constexpr char kWindowPosition[] = "APSM_WINPOSITION";  // BIN

// Printer interface library.
inline constexpr char kAutoCutter[] = "APUI_AUTOCUTTER";            // DWORD, dif 2007
inline constexpr char kRegPositionBk[] = "APUI_BREGPOSITION_BK";    // DWORD, dif 2009
inline constexpr char kScaling[] = "APUI_BSCALING";                 // DWORD, dif 2005
inline constexpr char kUtility[] = "APUI_BUTILITY";                 // DWORD, dif 2008
inline constexpr char kInkWsResetFlag[] = "APUI_BYINKWSRESETFLAG";  // DWORD, dif 2012
inline constexpr char kDriverHelpName[] = "APUI_DRVHELPNAME";       // SZ
inline constexpr char kButtonFlags[] = "APUI_DWBUTTONFLG";          // DWORD, dif 2013 | 0x100
inline constexpr char kCutPosition[] = "APUI_DWCUTPOS";             // DWORD, dif 2021
inline constexpr char kCutStopPosition[] = "APUI_DWCUTSTOPPOS";     // DWORD, dif 2020
inline constexpr char kPrintLayout[] = "APUI_DWPRINTLAYOUT";        // DWORD, dif 2006
inline constexpr char kSleepTimer[] = "APUI_DWSLEEPTIMER";          // DWORD, dif 2004
inline constexpr char kStatusMonitorStartFlag[] = "APUI_DWSTMONSTARTFLAG";  // DWORD, 0
inline constexpr char kEntrySet[] = "APUI_ENTRYSET";                        // BIN 13880, zeros
inline constexpr char kEntrySetDefaultNum[] = "APUI_ENTRYSETDEFNUM";        // DWORD, dif 2027
inline constexpr char kEntrySetNum[] = "APUI_ENTRYSETNUM";                  // DWORD, dif 2028
inline constexpr char kEntrySetMaxNum[] = "APUI_ENTRYSETMAXNUM";            // DWORD, dif 2029
inline constexpr char kMediaData[] = "APUI_MEDIADATA";                      // BIN, 180-byte records
inline constexpr char kMediaDataCount[] = "APUI_MEDIADATACOUNT";            // DWORD
inline constexpr char kPaperInfo[] = "APUI_PAPERINFO";                      // BIN, 224-byte records
inline constexpr char kPaperNum[] = "APUI_PAPERNUM";                        // DWORD, dif 2026
inline constexpr char kPaperSupCount[] = "APUI_PAPERSUPCOUNT";              // DWORD, dif 2024
inline constexpr char kPaperUserMax[] = "APUI_PAPERUSERMAX";                // DWORD, dif 2025
inline constexpr char kPrinterSerialNumber[] = "APUI_PRINTER_SN";           // BIN (44 bytes read)
inline constexpr char kRegPaperType[] = "APUI_REGPAPERTYPE";                // BIN 1
inline constexpr char kRegPosition[] = "APUI_REGPOSITION";                  // BIN 12, zeros
inline constexpr char kSpecialSet[] = "APUI_SPECIALSET";                    // BIN 1
inline constexpr char kSpecialSet02[] = "APUI_SPECIALSET_02";               // BIN 1
inline constexpr char kSpecialTearOff[] = "APUI_SPECIALTEAROFF";            // DWORD

}  // namespace vtx52::settings::names
