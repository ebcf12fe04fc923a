// The program's folder, the drive folder and the mapping of the fixed Windows paths.
#include "files/paths.h"

#include <sys/stat.h>

#include <stdexcept>

namespace gm {

namespace {
// Keeps two process-wide folder names, "." and "drive_c" until set, and builds local paths from
// them by joining with "/". Paths already built do not follow a later change of folder, so the
// setters belong before the first use.
std::string& ProgramFolderRef() {
  static std::string folder = ".";
  return folder;
}
std::string& DriveCRef() {
  static std::string folder = "drive_c";
  return folder;
}
// "/a//" becomes "/a"; the size test keeps "/" itself, and an empty name becomes ".".
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}
}  // namespace

void SetProgramFolder(const std::string& folder) {
  ProgramFolderRef() = WithoutTrailingSlash(folder);
}
const std::string& ProgramFolder() {
  return ProgramFolderRef();
}
std::string ProgramFile(const std::string& name) {
  return ProgramFolder() + "/" + name;
}

void SetDriveCFolder(const std::string& folder) {
  DriveCRef() = WithoutTrailingSlash(folder);
}
const std::string& DriveCFolder() {
  return DriveCRef();
}

std::string MapWindowsPath(const std::string& windows_path) {
  // The length test comes first, so the three index reads stay inside the string.
  if (windows_path.size() < 3 || (windows_path[0] != 'c' && windows_path[0] != 'C') ||
      windows_path[1] != ':' || windows_path[2] != '\\')
    throw std::invalid_argument("not a c:\\ path: " + windows_path);
  std::string mapped = DriveCFolder();
  std::string component;
  auto flush = [&]() {
    // A doubled backslash ends an empty component, so "c:\a\\b" raises.
    if (component.empty() || component == "." || component == "..")
      throw std::invalid_argument("unusable path component in " + windows_path);
    mapped += "/" + component;
    component.clear();
  };
  for (size_t i = 3; i < windows_path.size(); ++i) {
    char c = windows_path[i];
    if (c == '\\') {
      flush();
    } else if (c == '/') {
      // Otherwise "x/../.." would pass the component test as one name and climb out.
      throw std::invalid_argument("unusable path component in " + windows_path);
    } else {
      component += c;
    }
  }
  // One trailing backslash is accepted: "c:\a\" maps like "c:\a", and "c:\" gives the drive folder
  // itself.
  if (!component.empty()) flush();
  return mapped;
}

std::string ParentFolder(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // Links are followed, and any stat failure counts as no file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace gm
