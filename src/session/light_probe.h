#pragma once
// Loading the environment image that lights a scene, the same for the
// rendering dialog and for lumivane-render's --ibl.

#include <string>

struct TScene;

// Reads the angular-map light probe (a Radiance .hdr file) into the scene's
// environment, sets up its statistics and switches image-based lighting on.
// False with the reason when the file cannot be read (the scene keeps the
// environment it had) or cannot light a scene; image-based lighting is then
// off.
bool LoadLightProbe(TScene& scene, const std::string& file, std::string& error);
