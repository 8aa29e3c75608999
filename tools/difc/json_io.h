// The JSON text form of the device information: five files in one folder.
#pragma once

#include <filesystem>
#include <string>

#include "model.h"

namespace vtx52::difc {

inline constexpr const char* kJsonFiles[] = {"values.json", "papers.json", "media.json",
                                             "texts.json", "templates.json"};

// Reads the five files of `dir`; throws DifcError naming the file, the entry and the fault.
DeviceData ReadJsonDir(const std::filesystem::path& dir);

// The normal text of each file, as `difc decompile` writes it.
std::string ValuesJson(const DeviceData& data);
std::string PapersJson(const DeviceData& data);
std::string MediaJson(const DeviceData& data);
std::string TextsJson(const DeviceData& data);
std::string TemplatesJson(const DeviceData& data);

// Writes the five files into `dir` (created when missing).
void WriteJsonDir(const DeviceData& data, const std::filesystem::path& dir);

}  // namespace vtx52::difc
