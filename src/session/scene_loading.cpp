#include "session/scene_loading.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "scene/mesh.h"
#include "trace/embree_scene.h"

namespace {

bool EndsWithMqo(const std::string& name) {
  if (name.size() < 3) return false;
  std::string tail = name.substr(name.size() - 3);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == "mqo";
}

// Builds the mesh from the file; an unreadable file leaves it empty.
bool BuildSceneMesh(const std::string& file, TMesh& mesh, const TReportHandler& report) {
  if (!EndsWithMqo(file)) {
    SendReport(report, TSeverity::Error, file + ": not a Metasequoia scene (.mqo)");
    return false;
  }
  std::string error;
  std::vector<std::string> warnings;
  bool ok = false;
  try {
    ok = BuildMesh(file, 0.01f, mesh, error, warnings);
  } catch (const std::exception& e) {  // out of memory for a huge scene
    error = file + ": " + e.what();
  }
  for (const std::string& w : warnings) SendReport(report, TSeverity::Warning, w);
  if (ok) return true;
  FreeMesh(mesh);
  SendReport(report, TSeverity::Error, error);
  return false;
}

// Tilt and the ray queries; an empty mesh passes through both.
bool PrepareMesh(const std::string& file, TMesh& mesh, const TReportHandler& report) {
  try {
    TiltMesh(mesh);
    BuildRayQueries(mesh);
    return true;
  } catch (const std::exception& e) {
    FreeMesh(mesh);
    SendReport(report, TSeverity::Error, file + ": " + e.what());
    return false;
  }
}

}  // namespace

bool LoadSceneMesh(const std::string& file, TMesh& mesh, const TReportHandler& report) {
  FreeMesh(mesh);
  bool ok = BuildSceneMesh(file, mesh, report);
  return PrepareMesh(file, mesh, report) && ok;
}
