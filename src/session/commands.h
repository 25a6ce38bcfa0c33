#pragma once
// The menu commands without a window: Load Scene, Run, Cancel and Save
// Image, and the pixel refinement that the gathering passes call. The window runs its
// dialogs first and passes the chosen names; the headless renderer passes
// its arguments. Errors go to the program's report handler and make
// the command return false.

#include <string>
#include <vector>

struct TProgram;

// Loads the first of the chosen files (an empty list is a cancelled dialog
// and changes nothing); the others make a batch. A file that cannot be read
// leaves an empty scene.
bool LoadSceneCommand(TProgram& program, const std::vector<std::string>& files);

// The scene-loading steps every load shares: free, build, tilt, grid, the
// GPU mesh, the scene's size and centre. False with a report when the file
// cannot be read; the scene is then empty.
bool LoadSceneFile(TProgram& program, const std::string& file);

// Photon stages (unless PhotonsReady), camera, one eye ray per pixel, the
// uploads, and rendering mode. A camera the settings cannot give is refused
// before anything changes.
bool RunCommand(TProgram& program);

// Back to the simple preview; in a batch, back to its first scene.
void CancelCommand(TProgram& program);

// Writes the image in the format of the name's extension: the shown image
// (the back buffer) as .bmp, .png or .tif, the linear one as .exr, .hdr or
// .pfm. A file that cannot be written is reported and left as it was.
bool SaveImageCommand(TProgram& program, const std::string& path);

// One refinement step; uploads the per-pixel textures after a full pass.
void RefinePixel(TProgram& program);
