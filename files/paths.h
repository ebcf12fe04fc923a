// Where the system's files live on this machine: the program's folder (para.txt, last.txt) and
// the folder that the fixed Windows paths "c:\..." map onto.
#pragma once

#include <string>

namespace gm {

void SetProgramFolder(const std::string& folder);
const std::string& ProgramFolder();
// The program's folder joined with a file name: ProgramFile("para.txt").
std::string ProgramFile(const std::string& name);

void SetDriveCFolder(const std::string& folder);
const std::string& DriveCFolder();
// "c:\tesk3d\abc.txt" -> DriveCFolder()/tesk3d/abc.txt. Only "c:\" paths are mapped; the
// components may not climb out of the drive folder ("..") nor be empty.
std::string MapWindowsPath(const std::string& windows_path);

// The fixed paths of the system.
constexpr const char* kPortFilePath = "c:\\windows\\pci.dll";
constexpr const char* kExportPath = "c:\\tavu\\ZintarJarvo\\plane1.osf";
constexpr const char* kAbc1Path = "c:\\tesk3d\\abc1.txt";
constexpr const char* kAbc3Path = "c:\\tesk3d\\abc3.txt";
constexpr const char* kAbcPath = "c:\\tesk3d\\abc.txt";
constexpr const char* kPointFolderPath = "c:\\tesk3d";
constexpr const char* kParameterFileName = "para.txt";
constexpr const char* kPositionFileName = "last.txt";

// The folder part of a local path ("." when it has none, "/" for a file at the root).
std::string ParentFolder(const std::string& path);

// Whether a normal (regular) file exists at a local path.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

}  // namespace gm
