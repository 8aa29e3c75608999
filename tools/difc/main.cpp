// difc: compiles the device information from its JSON text into the binary file that
// libvtx52di reads, and decompiles such a file back into the same JSON text.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#include "../vtx52/exit_codes.h"
#include "binary_io.h"
#include "json_io.h"
#include "vtx52/main_guard.h"
#include "vtx52/safe_file.h"

namespace {

namespace fs = std::filesystem;
using namespace vtx52;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw difc::DifcError(path.string() + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed write leaves the old file whole; a replaced file keeps its permissions.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (!WriteFileSafely(path, bytes, &error)) throw std::runtime_error(error);
}

// A file that difc did not make may not come back byte for byte from its JSON; say so.
void WarnUnlessNormal(const difc::DeviceData& data, const std::vector<std::uint8_t>& bytes) {
  try {
    if (difc::Compile(data) != bytes)
      std::cerr << "difc: note: compiling the written JSON gives a file laid out differently "
                   "from this one\n";
  } catch (const difc::DifcError& e) {
    std::cerr << "difc: note: the written JSON would not compile as it is: " << e.what() << "\n";
  }
}

int Run(const std::function<void()>& body) {
  try {
    body();
    return cli::kOk;
  } catch (const difc::DifcError& e) {
    std::cerr << "difc: " << e.what() << "\n";
    return cli::kBadInput;
  } catch (const std::exception& e) {
    std::cerr << "difc: " << e.what() << "\n";
    return cli::kFailed;
  }
}

}  // namespace

// The program itself; main only guards it.
int RunProgram(int argc, char** argv) {
  CLI::App app{
      "difc: compile the device information (values.json, papers.json, media.json, texts.json,\n"
      "templates.json) into the binary file beside libvtx52di, or decompile such a file."};
  app.require_subcommand(1);
  int exit_code = cli::kOk;

  std::string dataDir, output, input, outDir;
  auto* compile =
      app.add_subcommand("compile", "check the JSON files of a folder and write the binary file");
  compile->add_option("folder", dataDir, "folder with the five JSON files")
      ->required()
      ->check(CLI::ExistingDirectory);
  compile->add_option("-o,--output", output, "binary file to write")->required();
  compile->callback([&] {
    exit_code = Run([&] {
      const auto bytes = difc::Compile(difc::ReadJsonDir(dataDir));
      WriteFile(output, bytes);
    });
  });

  auto* decompile =
      app.add_subcommand("decompile", "write the JSON files of a binary file into a folder");
  decompile->add_option("file", input, "binary device information file")
      ->required()
      ->check(CLI::ExistingFile);
  decompile->add_option("-o,--output", outDir, "folder to write the five JSON files into")
      ->required();
  decompile->callback([&] {
    exit_code = Run([&] {
      const auto bytes = ReadFile(input);
      const auto data = difc::Decompile(bytes);
      difc::WriteJsonDir(data, outDir);
      WarnUnlessNormal(data, bytes);
    });
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? cli::kOk : cli::kUsage;
  }
  return exit_code;
}

int main(int argc, char** argv) {
  return vtx52::RunGuarded("difc: ", [&] { return RunProgram(argc, argv); });
}
