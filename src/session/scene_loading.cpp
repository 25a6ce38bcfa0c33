/*
 * Turns a scene file into a mesh ready for ray queries. Reading comes first, then the tilt and the
 * query structure; each stage catches std::exception, empties the mesh and reports the text, so
 * such failures reach the caller as false.
 */
#include "session/scene_loading.h"

#include <exception>
#include <vector>

#include "scene/mesh.h"
#include "scene/mqoz.h"
#include "scene/text_case.h"
#include "trace/embree_scene.h"

namespace {

bool EndsWithMqo(const std::string& name) {
  // The size test keeps size() - 3 from wrapping around for names shorter than three characters.
  return name.size() >= 3 && SameText(std::string_view(name).substr(name.size() - 3), "mqo");
}

// Builds the mesh from the file; an unreadable file leaves it empty.
bool BuildSceneMesh(const std::string& file, TMesh& mesh, const TReportHandler& report,
                    TMQOStats* stats, int32_t largestImage) {
  if (!EndsWithMqo(file) && !IsMQOZPath(file)) {
    SendReport(report, TSeverity::Error, file + ": not a Metasequoia scene (.mqo or .mqoz)");
    return false;
  }
  std::string error;
  std::vector<std::string> warnings;
  bool ok = false;
  try {
    ok = BuildMesh(file, 0.01f, mesh, error, warnings, stats, largestImage);
  } catch (const std::exception& e) {  // out of memory for a huge scene
    error = file + ": " + e.what();
  }
  // Sent before the outcome is looked at, so warnings gathered ahead of a failure still come out,
  // followed by the error.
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

bool LoadSceneMesh(const std::string& file, TMesh& mesh, const TReportHandler& report,
                   TMQOStats* stats, int32_t largestImage) {
  FreeMesh(mesh);
  bool ok = BuildSceneMesh(file, mesh, report, stats, largestImage);
  // PrepareMesh stands left of && so that it runs even when ok is false; swapped, a failed read
  // would skip it.
  return PrepareMesh(file, mesh, report) && ok;
}
