#pragma once
// Loading a scene file into a mesh, the same for the commands and for
// lumivane-render's --info.

#include <string>

#include "scene/image.h"
#include "session/report.h"

struct TMesh;
struct TMQOStats;

// The Metasequoia file (.mqo, or .mqoz archive) at scale 0.01, tilted, with
// its voxel grid; warnings (a texture that cannot be read, say) are reported
// as they come. A file of another name, or one that cannot be read, leaves an
// empty mesh (tilted and gridded all the same) and false, with the error
// reported. `stats`, when given, receives what the reader did. Images larger
// than largestImage on a side are refused.
bool LoadSceneMesh(const std::string& file, TMesh& mesh, const TReportHandler& report,
                   TMQOStats* stats = nullptr, int32_t largestImage = kLargestImageSide);
