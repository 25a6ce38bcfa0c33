#pragma once
// Loading a scene file into a mesh, the same for the commands and for
// lumivane-render's --info.

#include <string>

#include "session/report.h"

struct TMesh;

// The Metasequoia file at scale 0.01, tilted, with its voxel grid; warnings
// (a texture that cannot be read, say) are reported as they come. A file
// whose name does not end in "mqo", or that cannot be read, leaves an empty
// mesh (tilted and gridded all the same) and false, with the error reported.
bool LoadSceneMesh(const std::string& file, TMesh& mesh, const TReportHandler& report);
